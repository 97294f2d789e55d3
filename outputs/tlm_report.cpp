#include "outputs/tlm_report.h"

#include "core/byte_codecs.h"

namespace orvanta {

namespace {

constexpr std::int32_t kCaptionWidth = 32;
constexpr std::int32_t kValueWidth = 10;
constexpr std::int32_t kLeftUnitWidth = 10;
constexpr std::int32_t kRightUnitWidth = 8;
constexpr std::string_view kPairSeparator = " |  ";

void AppendHalf(std::string& out, const WindowState& state, int slot, std::int32_t unitWidth) {
    const FieldCell* cell =
        state.HasCell(slot) ? &state.Cells[static_cast<std::size_t>(slot)] : nullptr;
    AppendPadded(out, cell != nullptr ? cell->Caption : std::string_view{}, kCaptionWidth);
    AppendPadded(out, cell != nullptr ? cell->ValueText : std::string_view{}, kValueWidth);
    AppendPadded(out, cell != nullptr ? cell->UnitText : std::string_view{}, unitWidth);
}

}  // namespace

void AppendReport(std::string& out, const TelemetryProfile& profile, const WindowState& state) {
    out.append(profile.ReportTitle());
    out.append("\r\n");
    out.append(profile.ReportRule());
    out.append("\r\n\r\n");
    for (int slot = 0; slot <= profile.ReportEnd(); slot += 2) {
        AppendHalf(out, state, slot, kLeftUnitWidth);
        out.append(kPairSeparator);
        AppendHalf(out, state, slot + 1, kRightUnitWidth);
        out.append("\r\n");
    }
}

void WriteReport(TextSink& out, const TelemetryProfile& profile, const WindowState& state) {
    std::string text;
    AppendReport(text, profile, state);
    out.Write(text);
}

OutputResult WriteReport(const TelemetryProfile& profile, const WindowState& state,
                         const OutputRequest& request) {
    return WriteOutput(request, kTlmExtension,
                       [&](TextSink& out) { WriteReport(out, profile, state); });
}

}  // namespace orvanta
