/*
 * Turns the record tables decoded for a telemetry profile into export text: JSON Lines of records,
 * a JSON list of fields, and Influx line protocol. ExportTablesOf chooses, for each frame kind,
 * the fields that can be exported and whether each is whole-numbered. The writers walk the
 * matching record tables in that order and hand the text to a sink in chunks. Influx point times
 * get an offset that depends on the frame, so distinct frames that share a receive time get
 * different stamps. RecordNumbering sums per-table record counts across calls to Advance.
 */
#include "outputs/record_exports.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/frame_table.h"
#include "core/receive_time.h"
#include "outputs/export_text.h"

namespace orvanta {

namespace {

// Upper-case hex digits, indexed by each half of a frame byte.
constexpr char kHexUpper[] = "0123456789ABCDEF";
// Text is handed to the sink once the buffer reaches 64 KiB, and once more at the end of each
// writer.
constexpr std::size_t kFlushBytes = 64 * 1024;

void Flush(TextSink& out, std::string& text, bool always) {
    if (always || text.size() >= kFlushBytes) {
        out.Write(text);
        text.clear();
    }
}

// A field counts as whole-numbered only if it has a read type other than none or a little-endian
// float, a null finish, and calibration steps that are all None or Times; any other step makes it
// a float.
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
        // The kind's index; the writers use it to pick the record table from sets and the earlier
        // count from before.
        table.table = k;
        table.kind = kind.key;
        table.hasSatTime = kind.satTime != nullptr;
        for (const FieldRow& row : kind.rows) {
            // A field is exported only if it has a key, a slot its kind holds, and a read type.
            // FieldListJson applies the same test to decide whether to give a type.
            if (!row.key.empty() && kind.HoldsSlot(row.slot) && row.read != ReadAs::None) {
                table.fields.push_back({row.slot, std::string(row.key), WholeNumbered(row)});
            }
        }
        tables.push_back(std::move(table));
    }
    return tables;
}

std::string FieldListJson(const TelemetryProfile& profile) {
    // Captions, units and descriptions are the program's own ASCII texts.
    const auto string = [](std::string& out, std::string_view text) {
        // Only quote and backslash are escaped, so the output is valid JSON only for texts without
        // control characters.
        out.push_back('"');
        for (const char c : text) {
            if (c == '"' || c == '\\') {
                out.push_back('\\');
            }
            out.push_back(c);
        }
        out.push_back('"');
    };
    std::string text;
    for (const FrameKind& kind : profile.Kinds()) {
        for (const FieldRow& row : kind.rows) {
            // Rows without a caption are left out; each other row becomes one JSON object on its
            // own line.
            if (row.caption.empty()) {
                continue;
            }
            text.append("{\"kind\":");
            string(text, kind.key);
            text.append(",\"slot\":").append(std::to_string(row.slot));
            text.append(",\"key\":");
            string(text, row.key);
            text.append(",\"caption\":");
            string(text, row.caption);
            text.append(",\"unit\":");
            const std::string_view unit = TrimmedUnit(row.unit);
            // A unit that trims to empty is written as null, not as an empty string.
            if (unit.empty()) {
                text.append("null");
            } else {
                string(text, unit);
            }
            text.append(",\"format\":");
            string(text, FormatName(row.format));
            text.append(",\"description\":");
            string(text, row.description);
            // The type key appears only for exported fields, so a captioned row that is not
            // exported has no type.
            if (!row.key.empty() && kind.HoldsSlot(row.slot) && row.read != ReadAs::None) {
                text.append(WholeNumbered(row) ? ",\"type\":\"integer\"" : ",\"type\":\"float\"");
            }
            text.append("}\n");
        }
    }
    return text;
}

std::uint64_t FrameLineFnv(std::string_view rxLine, std::uint8_t separator,
                           std::span<const std::uint8_t> frame) {
    // 64-bit FNV-1a over the receive line, then the separator byte, then the frame bytes. The
    // separator keeps line "ab" with frame "c" apart from line "a" with frame "bc".
    std::uint64_t hash = 14695981039346656037ULL;
    const auto mix = [&hash](std::uint8_t byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (const char c : rxLine) {
        mix(static_cast<std::uint8_t>(c));
    }
    mix(separator);
    for (const std::uint8_t byte : frame) {
        mix(byte);
    }
    return hash;
}

std::int64_t PointTime(const ReceiveTime& time, std::string_view rxLine,
                       std::span<const std::uint8_t> frame) {
    // resolution is 10^(9 - fractionDigits). E.g. 3 fraction digits gives 1,000,000 ns, which is
    // the span one tick of the receive time covers; 9 or more digits gives 1.
    std::int64_t resolution = 1;
    for (int digits = time.fractionDigits; digits < 9; ++digits) {
        resolution *= 10;
    }
    // A finaliser that spreads every bit (the offsets are spread over the resolution).
    std::uint64_t hash = FrameLineFnv(rxLine, 0, frame);
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    // The offset is the hash modulo resolution, so the point time stays inside the tick that the
    // receive time names.
    return time.Nanoseconds() +
           static_cast<std::int64_t>(hash % static_cast<std::uint64_t>(resolution));
}

// Writes one JSON object per record, table by table, and skips any table index beyond sets. Record
// numbers add before[table] when it is present, e.g. before 40 and n 1 give record 41.
void WriteJsonLines(TextSink& out, const std::vector<ExportTable>& tables, const TableSet& sets,
                    std::span<const std::int32_t> before, LimitTracker* limits) {
    std::string text;
    std::vector<double> values;
    for (const ExportTable& table : tables) {
        if (table.table >= sets.size()) {
            continue;
        }
        const RecordTable& records = sets[table.table];
        // One buffer, sized to the table's slot count, is reused for every record, and the field
        // slots index into it.
        values.resize(static_cast<std::size_t>(records.SlotCount()));
        for (std::int32_t n = 1; n <= records.Count(); ++n) {
            records.ReadValues(n, values);
            const std::string_view rxLine = WithoutLineEnd(records.RxTimeLine(n));
            text.append("{\"table\":");
            AppendJsonString(text, records.Name());
            const std::int32_t earlier = table.table < before.size() ? before[table.table] : 0;
            text.append(",\"record\":").append(std::to_string(earlier + n));
            text.append(",\"rx_time\":");
            // A receive line that does not parse gives rx_time null, while rx_line still carries
            // the raw text.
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
            // The tracker steps once per record, in record order, before its states are read. Only
            // fields outside their limits are listed; the first one opens the limits object, and
            // it is closed only if at least one was written.
            if (limits != nullptr && limits->Watches(table.table)) {
                limits->Step(table.table, values, rxLine);
                bool first = true;
                for (const std::size_t field : limits->FieldsOf(table.table)) {
                    const LimitState state = limits->State(field);
                    if (state == LimitState::Within) {
                        continue;
                    }
                    text.append(first ? ",\"limits\":{\"" : ",\"");
                    text.append(limits->Set().fields[field].key).append("\":\"");
                    text.append(LimitStateName(state)).push_back('"');
                    first = false;
                }
                if (!first) {
                    text.push_back('}');
                }
            }
            text.append("}\n");
            // Flushing only after a whole line means a chunk never ends in the middle of a record.
            Flush(out, text, false);
        }
    }
    Flush(out, text, true);
}

// Writes one point per record that has a receive time and at least one field that could be
// written; a record without a time is only counted.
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
        // The head is built once per table: the measurement, the kind tag, the station tag only
        // when a station is set, and the space before the fields.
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
        // The points of the current run of records with one receive time: a distinct frame
        // whose point time is taken moves on to the next free nanosecond, and the same frame
        // again (an overlapping log in the same batch) gives the same point.
        std::optional<std::int64_t> runTime;
        std::vector<std::pair<std::string, std::int64_t>> runPoints;
        std::string identity;
        for (std::int32_t n = 1; n <= records.Count(); ++n) {
            const std::string_view rxLine = WithoutLineEnd(records.RxTimeLine(n));
            const std::optional<ReceiveTime> time = ParseReceiveTime(rxLine);
            if (!time) {
                ++counts.withoutTime;
                continue;
            }
            // A new receive time starts a new run and forgets the earlier points, so only adjacent
            // records in a table share a run.
            if (!runTime || *runTime != time->Nanoseconds()) {
                runTime = time->Nanoseconds();
                runPoints.clear();
            }
            const std::span<const std::uint8_t> raw = records.Raw(n);
            // The identity is the receive line followed by the raw frame bytes, compared for exact
            // equality within the run.
            identity.assign(rxLine);
            identity.append(reinterpret_cast<const char*>(raw.data()), raw.size());
            std::int64_t stamp = PointTime(*time, rxLine, raw);
            bool known = false;
            for (const auto& [frame, at] : runPoints) {
                if (frame == identity) {
                    stamp = at;
                    known = true;
                    break;
                }
            }
            // A stamp already taken in the run moves up one nanosecond at a time, so two distinct
            // frames that hash to the same T get T and T+1.
            while (!known &&
                   std::any_of(runPoints.begin(), runPoints.end(),
                               [stamp](const auto& point) { return point.second == stamp; })) {
                ++stamp;
            }
            if (!known) {
                runPoints.emplace_back(identity, stamp);
            }
            records.ReadValues(n, values);
            const std::size_t start = text.size();
            text.append(head);
            bool any = false;
            for (const ExportField& field : table.fields) {
                const double value = values[static_cast<std::size_t>(field.slot)];
                // This marks where the field began, so a value the writer refuses is removed
                // together with its key and comma.
                const std::size_t before = text.size();
                if (any) {
                    text.push_back(',');
                }
                AppendInfluxKey(text, field.key);
                text.push_back('=');
                // Whole-numbered fields use the integer writer and the rest the float writer; a
                // false return drops only this field.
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
            // The stamp is in nanoseconds, like the receive time it comes from.
            text.push_back(' ');
            text.append(std::to_string(stamp)).push_back('\n');
            ++counts.points;
            Flush(out, text, false);
        }
    }
    Flush(out, text, true);
    return counts;
}

// Grows the counts to the larger of the stored and the given table count, never shrinking, then
// adds each table's count; e.g. [3, 5] followed by [2] gives [5, 5].
void RecordNumbering::Advance(const TableSet& tables) {
    written_.resize(std::max(written_.size(), tables.size()), 0);
    for (std::size_t i = 0; i < tables.size(); ++i) {
        written_[i] += tables[i].Count();
    }
}

}  // namespace orvanta
