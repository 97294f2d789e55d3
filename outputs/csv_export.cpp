#include "outputs/csv_export.h"

#include <algorithm>
#include <vector>

#include "core/value_format.h"

namespace orvanta {

namespace {

// Room one cell may need: the longest value text, its ";" and a line end.
constexpr std::size_t kCellRoom = kMaxValueTextLength + 3;
// A guess at the average row cell (e.g. "-1234.56;"), to size the buffer once.
constexpr std::size_t kTypicalCell = 9;

void AppendHeader(std::string& out, const WindowState& state, int lastSlot) {
    for (int slot = 0; slot <= lastSlot; ++slot) {
        if (state.HasCell(slot)) {
            out.append(state.Cells[static_cast<std::size_t>(slot)].Caption);
        }
        out.push_back(';');
    }
    out.append("\r\n");
}

}  // namespace

void AppendCsv(std::string& out, const TelemetryProfile& profile, const TableSet& tables,
               const WindowState& state) {
    const int lastSlot = profile.LastSlot();
    AppendHeader(out, state, lastSlot);
    if (profile.ExportTable() >= tables.size()) {
        return;
    }
    const RecordTable& table = tables[profile.ExportTable()];
    const std::int32_t count = table.Count();
    const auto cells = static_cast<std::size_t>(lastSlot + 1);
    const char separator = state.DecimalSeparator;

    // The rows are formatted straight into the string, which grows geometrically.
    std::size_t used = out.size();
    out.resize(used + static_cast<std::size_t>(count) * (cells * kTypicalCell + 2) + kCellRoom);
    std::vector<double> values(static_cast<std::size_t>(table.SlotCount()));
    for (std::int32_t n = 1; n <= count; ++n) {
        table.ReadValues(n, values);
        for (std::size_t slot = 0; slot < cells; ++slot) {
            if (out.size() - used < kCellRoom) {
                out.resize(std::max(out.size() * 2, used + kCellRoom));
            }
            const double value = slot < values.size() ? values[slot] : 0.0;
            used += FormatValueTo(out.data() + used, value, DisplayFormat::Fixed2, separator);
            out[used++] = ';';
        }
        out[used++] = '\r';
        out[used++] = '\n';
    }
    out.resize(used);
}

OutputResult ExportCsv(const TelemetryProfile& profile, const TableSet& tables,
                       const WindowState& state, const OutputRequest& request) {
    if (request.currentPath.empty()) {
        return WriteOutputText({}, request, kCsvExtension);
    }
    std::string text;
    AppendCsv(text, profile, tables, state);
    return WriteOutputText(text, request, kCsvExtension);
}

}  // namespace orvanta
