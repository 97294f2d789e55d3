/*
 * Builds the whole TLM report in one string and hands it to a sink in a single Write. The request
 * form routes that through WriteOutput with the .tlm extension. Each pair line holds two halves of
 * caption, value and unit, padded to fixed widths; the right unit column is narrower than the
 * left.
 */
#include "outputs/tlm_report.h"

#include "core/byte_codecs.h"

namespace orvanta {

namespace {

constexpr std::int32_t kCaptionWidth = 32;
constexpr std::int32_t kValueWidth = 10;
constexpr std::int32_t kLeftUnitWidth = 10;
constexpr std::int32_t kRightUnitWidth = 8;
constexpr std::string_view kPairSeparator = " |  ";

// A slot with no cell still emits all three padded columns, so the columns of every line stay
// aligned.
void AppendHalf(std::string& out, const FieldTexts& fields, int slot, std::int32_t unitWidth) {
    const FieldText* cell = fields.Find(slot);
    AppendPadded(out, cell != nullptr ? cell->caption : std::string_view{}, kCaptionWidth);
    AppendPadded(out, cell != nullptr ? cell->value : std::string_view{}, kValueWidth);
    AppendPadded(out, cell != nullptr ? cell->unit : std::string_view{}, unitWidth);
}

}  // namespace

void AppendReport(std::string& out, const TelemetryProfile& profile, const FieldTexts& fields) {
    out.append(profile.ReportTitle());
    out.append("\r\n");
    out.append(profile.ReportRule());
    out.append("\r\n\r\n");
    // Worked: with ReportEnd 44, slots 0, 2, ..., 44 start lines and the last line pairs 44 with
    // 45. Slot 45 has no cell, so that half comes out blank.
    for (int slot = 0; slot <= profile.ReportEnd(); slot += 2) {
        AppendHalf(out, fields, slot, kLeftUnitWidth);
        out.append(kPairSeparator);
        AppendHalf(out, fields, slot + 1, kRightUnitWidth);
        out.append("\r\n");
    }
}

void WriteReport(TextSink& out, const TelemetryProfile& profile, const FieldTexts& fields) {
    std::string text;
    AppendReport(text, profile, fields);
    out.Write(text);
}

OutputResult WriteReport(const TelemetryProfile& profile, const FieldTexts& fields,
                         const OutputRequest& request) {
    return WriteOutput(request, kTlmExtension,
                       [&](TextSink& out) { WriteReport(out, profile, fields); });
}

}  // namespace orvanta
