#include "outputs/record_exports.h"

#include <optional>
#include <string>
#include <vector>

#include "core/frame_table.h"
#include "core/receive_time.h"
#include "outputs/export_text.h"

namespace orvanta {

namespace {

constexpr char kHexUpper[] = "0123456789ABCDEF";
constexpr std::size_t kFlushBytes = 64 * 1024;

std::string_view WithoutLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    return line;
}

void Flush(TextSink& out, std::string& text, bool always) {
    if (always || text.size() >= kFlushBytes) {
        out.Write(text);
        text.clear();
    }
}

bool WholeNumbered(const FieldRow& row) {
    if (row.read == ReadAs::None || row.read == ReadAs::FloatLE || row.finish != nullptr) {
        return false;
    }
    for (const Step& step : row.calibration.steps) {
        if (step.op != Step::Op::None && step.op != Step::Op::Times) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<ExportTable> ExportTablesOf(const TelemetryProfile& profile) {
    std::vector<ExportTable> tables;
    const std::span<const FrameKind> kinds = profile.Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        const FrameKind& kind = kinds[k];
        ExportTable table;
        table.table = k;
        table.kind = kind.key;
        table.hasSatTime = kind.satTime != nullptr;
        for (const FieldRow& row : kind.rows) {
            if (!row.key.empty() && kind.HoldsSlot(row.slot) && row.read != ReadAs::None) {
                table.fields.push_back({row.slot, std::string(row.key), WholeNumbered(row)});
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

void WriteJsonLines(TextSink& out, const std::vector<ExportTable>& tables, const TableSet& sets) {
    std::string text;
    std::vector<double> values;
    for (const ExportTable& table : tables) {
        if (table.table >= sets.size()) {
            continue;
        }
        const RecordTable& records = sets[table.table];
        values.resize(static_cast<std::size_t>(records.SlotCount()));
        for (std::int32_t n = 1; n <= records.Count(); ++n) {
            records.ReadValues(n, values);
            const std::string_view rxLine = WithoutLineEnd(records.RxTimeLine(n));
            text.append("{\"table\":");
            AppendJsonString(text, records.Name());
            text.append(",\"record\":").append(std::to_string(n));
            text.append(",\"rx_time\":");
            if (const std::optional<ReceiveTime> time = ParseReceiveTime(rxLine)) {
                text.push_back('"');
                text.append(Iso8601(*time));
                text.push_back('"');
            } else {
                text.append("null");
            }
            text.append(",\"rx_line\":");
            AppendJsonString(text, rxLine);
            if (table.hasSatTime) {
                text.append(",\"sat_time\":");
                AppendJsonString(text, records.SatTime(n));
            }
            for (const ExportField& field : table.fields) {
                text.append(",\"").append(field.key).append("\":");
                AppendJsonNumber(text, values[static_cast<std::size_t>(field.slot)]);
            }
            text.append(",\"frame\":\"");
            for (const std::uint8_t byte : records.Raw(n)) {
                text.push_back(kHexUpper[byte >> 4]);
                text.push_back(kHexUpper[byte & 15]);
            }
            text.push_back('"');
            text.append("}\n");
            Flush(out, text, false);
        }
    }
    Flush(out, text, true);
}

InfluxCounts WriteInfluxLines(TextSink& out, const std::vector<ExportTable>& tables,
                              const TableSet& sets, const InfluxSettings& settings) {
    InfluxCounts counts;
    std::string text;
    std::string head;  // measurement and tags of a table's points
    std::vector<double> values;
    for (const ExportTable& table : tables) {
        if (table.table >= sets.size()) {
            continue;
        }
        head.clear();
        AppendInfluxMeasurement(head, settings.measurement);
        head.append(",kind=");
        AppendInfluxKey(head, table.kind);
        if (!settings.station.empty()) {
            head.append(",station=");
            AppendInfluxKey(head, settings.station);
        }
        head.push_back(' ');
        const RecordTable& records = sets[table.table];
        values.resize(static_cast<std::size_t>(records.SlotCount()));
        // The frames of the current run of records with one receive time: the n-th distinct
        // frame of a run gets n ns more, and the same frame again (an overlapping log in the
        // same batch) the same point.
        std::optional<std::int64_t> runStamp;
        std::vector<std::string> runFrames;
        std::string identity;
        for (std::int32_t n = 1; n <= records.Count(); ++n) {
            const std::string_view rxLine = WithoutLineEnd(records.RxTimeLine(n));
            const std::optional<ReceiveTime> time = ParseReceiveTime(rxLine);
            if (!time) {
                ++counts.withoutTime;
                continue;
            }
            const std::int64_t stamp = time->Nanoseconds();
            if (!runStamp || *runStamp != stamp) {
                runStamp = stamp;
                runFrames.clear();
            }
            identity.assign(rxLine);
            const auto raw = records.Raw(n);
            identity.append(reinterpret_cast<const char*>(raw.data()), raw.size());
            std::size_t repeats = 0;
            while (repeats < runFrames.size() && runFrames[repeats] != identity) {
                ++repeats;
            }
            if (repeats == runFrames.size()) {
                runFrames.push_back(identity);
            }
            records.ReadValues(n, values);
            const std::size_t start = text.size();
            text.append(head);
            bool any = false;
            for (const ExportField& field : table.fields) {
                const double value = values[static_cast<std::size_t>(field.slot)];
                const std::size_t before = text.size();
                if (any) {
                    text.push_back(',');
                }
                AppendInfluxKey(text, field.key);
                text.push_back('=');
                const bool written =
                    field.whole ? AppendInfluxInteger(text, value) : AppendInfluxFloat(text, value);
                if (!written) {
                    text.resize(before);
                    continue;
                }
                any = true;
            }
            if (!any) {
                text.resize(start);  // a point needs a field
                continue;
            }
            text.push_back(' ');
            text.append(std::to_string(stamp + static_cast<std::int64_t>(repeats))).push_back('\n');
            ++counts.points;
            Flush(out, text, false);
        }
    }
    Flush(out, text, true);
    return counts;
}

}  // namespace orvanta
