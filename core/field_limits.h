// Limits of fields: the lines of limits.ini read against a program's fields, and the rule
// that tells a value within its limits, beyond yellow or beyond red, record by record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"

namespace orvanta {

inline constexpr std::string_view kLimitsFileName = "limits.ini";

// The four limits of a field, each unset or a finite number in engineering units, in
// ascending order: redLow <= yellowLow <= yellowHigh <= redHigh (of those set).
struct FieldLimits {
    std::optional<double> redLow, yellowLow, yellowHigh, redHigh;
    // Consecutive records beyond a limit before the field counts as out of its limits.
    int persistence = 1;
};

enum class LimitState : std::uint8_t { Within, YellowLow, YellowHigh, RedLow, RedHigh, RedInvalid };

bool IsRed(LimitState state);
inline bool IsYellow(LimitState state) {
    return state == LimitState::YellowLow || state == LimitState::YellowHigh;
}
// "yellow_low", ..., "red_invalid"; "within" for Within.
std::string_view LimitStateName(LimitState state);

// The state of one value. A value equal to a limit is within it. NaN and infinities are never
// within: red_invalid when a red limit is set; otherwise beyond the yellow limit they pass
// (NaN: the high one when set, else the low one).
LimitState ClassifyValue(double value, const FieldLimits& limits);

// One field with limits: its key, where its values lie and how the window shows them.
struct LimitedField {
    std::string key;
    std::size_t table = 0;  // the kind's record table
    int slot = 0;
    DisplayFormat format = DisplayFormat::Plain;
    FieldLimits limits;
    // Where the field's raw number lies in the frame and how it becomes the value; null for a
    // field made without its profile row. With it, records are checked against the limits on
    // their raw numbers without decoding them.
    const FieldRow* row = nullptr;
    ProductRange products = ProductRange::Unbounded;
};

struct LimitSet {
    std::vector<LimitedField> fields;  // in the order of the file's lines
    // One message per line that was ignored, and for a file that was not read at all.
    std::vector<std::string> problems;
    bool Empty() const { return fields.empty(); }
    // The field of this key or of this table and slot; null when it has no limits.
    const LimitedField* Find(std::string_view key) const;
    const LimitedField* Find(std::size_t table, int slot) const;
    // The field of a window cell: slots are unique across a program's kinds.
    const LimitedField* FindSlot(int slot) const;
};

// Reads the lines of a limits file: "KEY = RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH
// [PERSISTENCE]", "-" for a limit not set, "." as decimal point; "#" comments (whole lines, or
// after the values) and blank lines.
// A key of one of `siblings` is skipped without a word; an unknown key, a value that is not a
// number, limits out of order, a field shown as text or a key given twice is told in
// `problems` as "<sourceName> line <n>: ..." and that line is ignored.
LimitSet ParseLimitsText(std::string_view text, const TelemetryProfile& profile,
                         const SiblingProfiles& siblings, std::string_view sourceName);

// The limits of a field as the window's tool tip and the messages write them:
// "red < 10, yellow < 20, yellow > 80, red > 90" with only the limits set.
std::string LimitsText(const FieldLimits& limits);

// What a field did over the records stepped so far.
struct LimitTally {
    std::int64_t yellow = 0;  // records counted yellow (after persistence)
    std::int64_t red = 0;     // records counted red, red_invalid among them
    std::string first, last;  // receive times of the first and last of them; "-" for none
    std::int32_t firstRecord = 0, firstTable = -1;  // where the first one lies, 0 if none
};

// A change of a field's state (after persistence) at one record.
struct LimitChange {
    std::size_t field = 0;  // index into the set's fields
    LimitState from = LimitState::Within, to = LimitState::Within;
    double value = 0;
};

// Follows the fields of a set record by record, over as many tables and pieces as come
// (a batch of files, a follow): a field's run of records beyond a limit goes on across them.
class LimitTracker {
  public:
    explicit LimitTracker(const LimitSet& set);

    // Steps the fields of table `table` with record `record`'s values (one per slot) and its
    // receive line; Changes() then holds what changed at this record.
    void Step(std::size_t table, std::span<const double> values, std::string_view rxLine,
              std::int32_t record = 0);
    // Every record of every table, table by table; `changed`, when given, is told of every
    // change with the receive line of its record. With `threads` above 1 (0: the machine's
    // cores) a large table's records are first compared with their limits by that many
    // threads; the records are still stepped in order, with the same outcome.
    using ChangeSeen = std::function<void(const LimitChange&, std::string_view rxLine)>;
    void StepTables(const TableSet& tables, const ChangeSeen& changed = {}, unsigned threads = 1);

    const LimitSet& Set() const { return set_; }
    LimitState State(std::size_t field) const { return fields_[field].state; }
    const std::vector<LimitChange>& Changes() const { return changes_; }
    const LimitTally& Tally(std::size_t field) const { return fields_[field].tally; }
    bool AnyRed() const { return anyRed_; }
    // Whether table `table` holds a field with limits.
    bool Watches(std::size_t table) const {
        return table < byTable_.size() && !byTable_[table].empty();
    }
    // The fields (indexes into the set) of table `table`; it must be watched.
    const std::vector<std::size_t>& FieldsOf(std::size_t table) const { return byTable_[table]; }

  private:
    struct Watch {
        LimitState state = LimitState::Within;
        int run = 0;  // consecutive records beyond a limit
        LimitTally tally;
    };
    // A field as the record loop reads it: a value from lo to hi (both finite) is within its
    // limits, whatever else they say.
    struct Band {
        std::size_t field = 0;
        std::size_t slot = 0;
        double lo = 0, hi = 0;
    };
    // The slots of one table's fields side by side, for a check of a whole record without
    // branches: slot first + i is within when lo[i] <= value <= hi[i]. Slots without limits
    // take the infinities (only NaN fails them).
    struct Row {
        std::size_t first = 0;
        std::vector<double> lo, hi;
        int running = 0;  // fields of the table with a run of records beyond a limit
    };
    // Whether every field of the row is within its band and none has a run going.
    static bool Quiet(const Row& row, std::span<const double> values) {
        return row.running == 0 && InBands(row, values);
    }
    // Whether every field of the row is within its band.
    static bool InBands(const Row& row, std::span<const double> values);
    // A field whose value is within its band exactly when its raw number r, read as the
    // field's read says, satisfies r - low <= span (unsigned): the calibration is monotonic,
    // so the band is a range of raw numbers.
    struct RawBand {
        std::int32_t offset = 0;
        std::int64_t low = 0;
        std::uint64_t span = 0;
    };
    // A float read as it is: within when lo <= value <= hi.
    struct FloatBand {
        std::int32_t offset = 0;
        double lo = 0, hi = 0;
    };
    // The fields of one table by how a record is checked. Bytes and 16-bit numbers are
    // compared side by side, one lane per byte or per pair of bytes (at even offsets, and at
    // odd ones from the record's second byte on): a lane is within when (raw - low) modulo
    // 2^8 or 2^16 is at most its span, which also holds a signed range; a lane of no field
    // has span 0xFF or 0xFFFF. Lanes hold the spans with their top bit flipped, ready for a
    // signed compare.
    struct RawRow {
        std::size_t laneBytes = 0;  // bytes compared lane by lane, a multiple of 16
        std::vector<std::uint8_t> byteLow, byteSpan;
        std::array<std::vector<std::uint16_t>, 2> wordLow, wordSpan;  // even and odd offsets
        std::vector<RawBand> s32, u32;
        std::vector<FloatBand> floats;
        std::vector<std::size_t> decoded;  // the rest (their bands_ places): decoded, compared
    };
    // Room for a record's bytes as the lanes read them: the most a frame holds, padded.
    static constexpr std::size_t kLaneRoom = (kFrameBufferSize + 15) / 16 * 16 + 16;
    using LaneBuffer = std::array<std::uint8_t, kLaneRoom>;
    // Whether every field of record `record` of table `table` is within its band. The lanes
    // read the record where it is stored when the records after it in its block give them
    // room, else a copy in `lanes`, the caller's, all 0 beyond the record's bytes.
    bool RecordInBands(const RecordTable& records, std::size_t table, std::int32_t record,
                       LaneBuffer& lanes) const;
    // Reads the values of record `record` of table `table` that its fields need into `values`.
    void ReadFields(const RecordTable& records, std::size_t table, std::int32_t record,
                    std::span<double> values) const;
    void StepField(const Band& band, double value, std::string_view rxLine, std::int32_t record,
                   std::size_t table);

    const LimitSet& set_;
    std::vector<Watch> fields_;
    std::vector<std::vector<std::size_t>> byTable_;
    std::vector<std::vector<Band>> bands_;  // per table
    std::vector<Row> rows_;                 // per table
    std::vector<RawRow> rawRows_;           // per table
    std::vector<LimitChange> changes_;
    bool anyRed_ = false;
};

// The state of record `record` of the field's table as a run of records sees it: its own
// state once it and the persistence - 1 records before it are all beyond a limit, else within.
LimitState StateAt(const LimitedField& field, const RecordTable& table, std::int32_t record);

// The first 19 characters of a receive line ("YYYY-MM-DD HH:MM:SS"); "-" when it has none.
std::string_view ReceiveTimeOf(std::string_view rxTimeLine);

// One line per field that left its limits, in the order of the file: "Limits: KEY: N yellow,
// N red, from FIRST to LAST".
std::string LimitLines(const LimitTracker& tracker);

// The message of a change: "KEY: red_low at TIME, value V (limits ...)" or "KEY: within
// its limits again at TIME, value V".
std::string LimitChangeText(const LimitSet& set, const LimitChange& change,
                            std::string_view rxTimeLine, char decimalSeparator);

}  // namespace orvanta
