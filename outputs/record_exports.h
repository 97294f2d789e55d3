// The records of every table as other tools read them: JSON Lines (one object per record)
// and InfluxDB line protocol (one point per record), each field under its stable key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"
#include "outputs/text_sink.h"

namespace orvanta {

// One field of a table: its slot, its public key, and whether its values are whole numbers
// (decided per field from how it is read and calibrated, never per value).
struct ExportField {
    int slot = 0;
    std::string key;
    bool whole = false;
};

// What the exports need to know of one record table of the program.
struct ExportTable {
    std::size_t table = 0;  // index into the TableSet
    std::string kind;       // the frame kind's key ("beacon", "adcs", "orbit")
    bool hasSatTime = false;
    std::vector<ExportField> fields;
};

// The tables of a program's frame kinds, in table order, with every field of a kind under its
// key; a field is whole when it is read as an integer and calibrated by whole factors only.
std::vector<ExportTable> ExportTablesOf(const TelemetryProfile& profile);

// JSON Lines: for every record of every table, in table and record order, an object with
// "table", "record", "rx_time" (ISO 8601 UTC with the receive line's fraction, or null),
// "rx_line" (without its CR), "sat_time" where the kind has one, every field under its key
// (the shortest text that reads back to the same double; null for NaN and infinities), and
// "frame" (the kept frame bytes in upper-case hex).
void WriteJsonLines(TextSink& out, const std::vector<ExportTable>& tables, const TableSet& sets);

struct InfluxSettings {
    std::string measurement = "orvanta1";
    std::string station;  // tag "station" when not empty
};

struct InfluxCounts {
    std::int64_t points = 0;
    std::int64_t withoutTime = 0;  // records skipped: their receive line has no time
};

// Line protocol: one point per record with a receive time; tags "kind" and "station", every
// finite field (whole ones as integers), the receive time in nanoseconds. Of the records of one
// kind that follow each other with one receive time, the second distinct frame gets +1 ns,
// the third +2 ns and so on, so that none overwrites another, the same frame again gives the
// same point, and the same log always gives the same points.
InfluxCounts WriteInfluxLines(TextSink& out, const std::vector<ExportTable>& tables,
                              const TableSet& sets, const InfluxSettings& settings);

}  // namespace orvanta
