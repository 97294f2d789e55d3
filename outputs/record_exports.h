// The records of every table as other tools read them: JSON Lines (one object per record)
// and InfluxDB line protocol (one point per record), each field under its stable key.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/field_limits.h"
#include "core/receive_time.h"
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

// The field list as JSON Lines: one object per field (a row with a caption) of every kind, in
// the order of --list-fields: "kind", "slot", "key", "caption", "unit" (null when none),
// "format", "description", and for the fields the exports carry "type": "integer" or "float"
// (how line protocol writes them; JSON Lines gives every value as a number).
std::string FieldListJson(const TelemetryProfile& profile);

// JSON Lines: for every record of every table, in table and record order, an object with
// "table", "record", "rx_time" (ISO 8601 UTC with the receive line's fraction, or null),
// "rx_line" (without its CR), "sat_time" where the kind has one, every field under its key
// (the shortest text that reads back to the same double; null for NaN and infinities), and
// "frame" (the kept frame bytes in upper-case hex). `before`, when given, holds per table the
// number of its records written earlier (a follow writes its records piece by piece): the
// records of `sets` then carry the numbers after them. `limits`, when given, follows the
// fields with limits over the records: a record in which some are out of their limits ends
// with "limits": {"KEY": "red_low", ...} (core/field_limits.h), others have no "limits".
void WriteJsonLines(TextSink& out, const std::vector<ExportTable>& tables, const TableSet& sets,
                    std::span<const std::int32_t> before = {}, LimitTracker* limits = nullptr);

// How many records of each table a run has written so far, for outputs that number the records
// of a table on over the pieces of a follow: Before() is WriteJsonLines' `before`, and Number()
// the number of record `r` (1-based) of table `table` in the piece being written.
class RecordNumbering {
  public:
    std::span<const std::int32_t> Before() const { return written_; }
    std::int32_t Number(std::size_t table, std::int32_t r) const {
        return (table < written_.size() ? written_[table] : 0) + r;
    }
    // Counts a written piece in.
    void Advance(const TableSet& tables);

  private:
    std::vector<std::int32_t> written_;
};

struct InfluxSettings {
    std::string measurement = "orvanta1";
    std::string station;  // tag "station" when not empty
};

struct InfluxCounts {
    std::int64_t points = 0;
    std::int64_t withoutTime = 0;  // records skipped: their receive line has no time
};

// FNV-1a over a receive line, one separator byte and a frame's bytes: what tells one received
// frame from another. The archive's key and the line-protocol time offsets are made from it,
// each with its own separator and finaliser (stored archives and databases rely on both).
std::uint64_t FrameLineFnv(std::string_view rxLine, std::uint8_t separator,
                           std::span<const std::uint8_t> frame);

// Line protocol: one point per record with a receive time; tags "kind" and "station", every
// finite field (whole ones as integers), and a time in nanoseconds (PointTime).
// Of the records of one kind that follow each other with one receive time, a distinct frame
// whose point time another already has gets the next free nanosecond, so that none overwrites
// another within one export; the same frame again gives the same point.
// The time of a frame's point: its receive time plus an offset below the resolution of the
// receive line (under 1 s for a line without fraction, under 1 ms for milliseconds, none for
// nanoseconds) taken from a hash of the receive line and the frame bytes. The point stays in
// the interval its receive line stands for, and depends on nothing but the frame itself: the
// same frame gives the same point in every log and every import (logs that overlap store each
// frame once), while two frames received in one second almost never meet (about one pair in
// 10^9 for whole seconds).
std::int64_t PointTime(const ReceiveTime& time, std::string_view rxLine,
                       std::span<const std::uint8_t> frame);

InfluxCounts WriteInfluxLines(TextSink& out, const std::vector<ExportTable>& tables,
                              const TableSet& sets, const InfluxSettings& settings);

}  // namespace orvanta
