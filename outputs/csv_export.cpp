/*
 * Writes the CSV export of the profile's export table to a TextSink. WriteCsv is the header step
 * followed by the rows step. AppendCsv sends the same text to a string and ExportCsv sends it to
 * an output file. Rows are formatted into one buffer that goes to the sink each time it holds more
 * than kPiece bytes, so memory does not grow with the record count. The header and every row cover
 * slots 0 to LastSlot, so their cells line up.
 */
#include "outputs/csv_export.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "core/value_format.h"

namespace orvanta {

namespace {

// Room one cell may need: the longest value text, its ";" and a line end.
constexpr std::size_t kCellRoom = kMaxValueTextLength + 3;
// The rows are formatted into a piece of this size, which goes to the sink when full: the
// export never exists as a whole in memory.
constexpr std::size_t kPiece = 1 << 16;

// A slot without a caption still gets its ";", so the header has LastSlot + 1 cells like the rows.
// For example, LastSlot 2 with only slot 1 captioned "A" gives ";A;;\r\n".
void WriteHeader(TextSink& out, const FieldTexts& fields, int lastSlot) {
    std::string header;
    for (int slot = 0; slot <= lastSlot; ++slot) {
        if (const FieldText* cell = fields.Find(slot)) {
            header.append(cell->caption);
        }
        header.push_back(';');
    }
    header.append("\r\n");
    out.Write(header);
}

}  // namespace

void WriteCsvHeader(TextSink& out, const TelemetryProfile& profile, const FieldTexts& fields) {
    WriteHeader(out, fields, profile.LastSlot());
}

void WriteCsvRows(TextSink& out, const TelemetryProfile& profile, const TableSet& tables,
                  const FieldTexts& fields, std::int32_t from, std::int32_t to) {
    if (profile.ExportTable() >= tables.size()) {
        return;
    }
    const RecordTable& table = tables[profile.ExportTable()];
    // Records are numbered from 1. The clamp lets WriteCsv pass INT32_MAX to mean "to the end",
    // and a range past Count writes nothing.
    from = std::max<std::int32_t>(from, 1);
    to = std::min(to, table.Count());
    const auto cells = static_cast<std::size_t>(profile.LastSlot() + 1);
    const char separator = fields.decimalSeparator;
    // The kCellRoom beyond kPiece holds the one cell, its ";" and the row's CR LF that may follow
    // the check at the top of the cell loop.
    std::string piece(kPiece + kCellRoom, '\0');
    std::size_t used = 0;
    std::vector<double> values(static_cast<std::size_t>(table.SlotCount()));
    for (std::int32_t n = from; n <= to; ++n) {
        table.ReadValues(n, values);
        for (std::size_t slot = 0; slot < cells; ++slot) {
            // The check runs before each cell, so a cell always starts with at most kPiece bytes
            // used.
            if (used > kPiece) {
                out.Write(std::string_view(piece.data(), used));
                used = 0;
            }
            // Slots past the table's SlotCount are written as 0 in Fixed2.
            const double value = slot < values.size() ? values[slot] : 0.0;
            used += FormatValueTo(piece.data() + used, value, DisplayFormat::Fixed2, separator);
            piece[used++] = ';';
        }
        piece[used++] = '\r';
        piece[used++] = '\n';
    }
    // Sends the last, partly filled piece. When there are no rows, nothing is sent.
    if (used > 0) {
        out.Write(std::string_view(piece.data(), used));
    }
}

void WriteCsv(TextSink& out, const TelemetryProfile& profile, const TableSet& tables,
              const FieldTexts& fields) {
    WriteCsvHeader(out, profile, fields);
    WriteCsvRows(out, profile, tables, fields, 1, std::numeric_limits<std::int32_t>::max());
}

void AppendCsv(std::string& out, const TelemetryProfile& profile, const TableSet& tables,
               const FieldTexts& fields) {
    StringSink sink(out);
    WriteCsv(sink, profile, tables, fields);
}

OutputResult ExportCsv(const TelemetryProfile& profile, const TableSet& tables,
                       const FieldTexts& fields, const OutputRequest& request) {
    return WriteOutput(request, kCsvExtension,
                       [&](TextSink& out) { WriteCsv(out, profile, tables, fields); });
}

}  // namespace orvanta
