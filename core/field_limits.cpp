/*
 * Reads per-field yellow and red limits from a text file, checks record values against them and
 * reports when a field crosses its limits. ParseLimitsText matches each "KEY = ..." line to a
 * field of the profile and builds a LimitSet, keeping at most a few problem messages. LimitTracker
 * turns the set into bands, each field's inner limits, and stores them per table in three forms:
 * one dense array per slot, integer ranges of raw record bytes compared many at a time with SSE2,
 * and a list of fields that must be decoded. StepTables walks each table in record order, skips
 * records whose fields all lie inside their bands while no field is in a run, and sends the rest
 * through Step and StepField. StepField applies persistence, counts tallies and records state
 * changes, which LimitLines and LimitChangeText turn into text.
 */
#include "core/field_limits.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/value_format.h"

namespace orvanta {

namespace {

// Past this many, the lines that are ignored are only counted.
constexpr std::size_t kProblemsTold = 10;

// Only space and tab are blanks here; CR and LF are split off by the line reader before trimming.
constexpr std::string_view kBlanks = " \t";

// An empty or all-blank text gives an empty view; otherwise the slice runs from the first to the
// last non-blank, so "  a b \t" gives "a b".
std::string_view Trimmed(std::string_view text) {
    const std::size_t start = text.find_first_not_of(kBlanks);
    if (start == std::string_view::npos) {
        return {};
    }
    return text.substr(start, text.find_last_not_of(kBlanks) - start + 1);
}

// Runs of blanks separate words and no empty word is made: " 1  2 " gives {"1", "2"}.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (true) {
        const std::size_t start = text.find_first_not_of(kBlanks);
        if (start == std::string_view::npos) {
            return words;
        }
        text.remove_prefix(start);
        // For the last word find_first_of gives npos, which the min turns into the text's size.
        const std::size_t end = std::min(text.find_first_of(kBlanks), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
}

// A finite number with "." as decimal point, the whole word.
std::optional<double> Number(std::string_view word) {
    // std::from_chars takes no leading '+', so one is dropped here; "1,5" and "1.5x" fail because
    // the whole word must be read, and "inf" or "nan" fail the finite check.
    if (!word.empty() && word.front() == '+') {
        word.remove_prefix(1);
    }
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (word.empty() || error != std::errc() || end != word.data() + word.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// The fields of a profile that carry values: a row with a key that its kind decodes.
template <typename Visit>
void ForEachField(const TelemetryProfile& profile, Visit visit) {
    // The kind's index is passed as the table number, so ParseLimitsText stores it as
    // LimitedField::table.
    const std::span<const FrameKind> kinds = profile.Kinds();
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        for (const FieldRow& row : kinds[k].rows) {
            if (!row.key.empty() && kinds[k].HoldsSlot(row.slot) && row.read != ReadAs::None) {
                visit(k, row, kinds[k].products);
            }
        }
    }
}

// The smallest n in [first, last] for which `holds` is true, or last + 1 when none; `holds`
// is false up to some n and true from there on.
template <typename Holds>
std::int64_t FirstHolding(std::int64_t first, std::int64_t last, Holds holds) {
    // This is a binary search over [first, end), where `holds` is false below first and true from
    // end on. With first 0, last 9 and holds(n) = n >= 4, the middles 5, 2, 4 and 3 narrow it to
    // 4, using about log2 calls.
    std::int64_t end = last + 1;
    while (first < end) {
        const std::int64_t middle = first + (end - first) / 2;
        if (holds(middle)) {
            end = middle;
        } else {
            first = middle + 1;
        }
    }
    return end;
}

// The raw numbers [low, high] whose values lie within [lo, hi], when the field's value is a
// monotonic function of a whole raw number (no hook after the calibration, no division by 0,
// no product that leaves its range): empty otherwise. A range with low > high holds none.
std::optional<std::pair<std::int64_t, std::int64_t>> RawRange(const FieldRow& row,
                                                              ProductRange products, double lo,
                                                              double hi) {
    // A three-byte mode flag is no number of consecutive bytes: it is decoded, not compared.
    const std::optional<WholeRange> whole = WholeRangeOf(row.read);
    // A read with no whole range can't be bounded by raw numbers, so its field is decoded instead.
    if (!whole || row.read == ReadAs::ModeFlag) {
        return std::nullopt;
    }
    const auto [first, last] = *whole;
    // A finish hook may be any function, so the order of values it keeps is unknown.
    if (row.finish != nullptr) {
        return std::nullopt;
    }
    // Each step multiplies or divides by a constant: rounding keeps the order, a negative
    // constant turns it round.
    bool rising = true;
    // Steps marked None are skipped. Each negative constant reverses the order, so two negative
    // steps leave the value rising again.
    for (const Step& step : row.calibration.steps) {
        if (step.op == Step::Op::None) {
            continue;
        }
        if (!std::isfinite(step.k) || (step.op == Step::Op::Over && step.k == 0)) {
            return std::nullopt;
        }
        rising = rising != (step.k < 0);
    }
    // The bounds let Apply check each product against its range. An end that gives no value or a
    // value that isn't finite makes the whole field decoded.
    const WholeBounds bounds = frame_table_detail::BoundsOf(products, row.read);
    const auto value = [&](std::int64_t raw) {
        return Apply(row.calibration, CalibratedNumber{true, raw, 0}, bounds);
    };
    // Whole products are largest at the ends: when both ends keep theirs, every number does.
    const std::optional<double> atFirst = value(first), atLast = value(last);
    if (!atFirst || !atLast || !std::isfinite(*atFirst) || !std::isfinite(*atLast)) {
        return std::nullopt;
    }
    // Rising: from low on the value is at least lo, from high + 1 on it is above hi.
    // Falling: from low on it is at most hi, from high + 1 on it is below lo.
    const std::int64_t low = FirstHolding(first, last, [&](std::int64_t raw) {
        return rising ? *value(raw) >= lo : *value(raw) <= hi;
    });
    const std::int64_t past = FirstHolding(first, last, [&](std::int64_t raw) {
        return rising ? *value(raw) > hi : *value(raw) < lo;
    });
    // When no raw number fits, low ends above past - 1, and the caller treats that range as empty.
    return std::pair{low, past - 1};
}

// For 32-bit fields: a number is within [low, low + span] exactly when (number - low), taken as
// unsigned, is at most span. With low 100 and span 50, 99 wraps to a huge value and is beyond,
// while 150 gives 50 and is within. Every band is checked, with no early exit.
template <ReadAs kRead>
bool RawWithin(const std::uint8_t* raw, const auto& bands) {
    bool beyond = false;
    for (const auto& band : bands) {
        const std::int64_t number = frame_table_detail::ReadInside<kRead>(raw, band.offset).integer;
        beyond |= static_cast<std::uint64_t>(number - band.low) > band.span;
    }
    return !beyond;
}

// Whether every lane of `raw` is within: (raw - low), its top bit flipped, is at most the
// flipped span as a signed number. `T` is the lane: std::uint8_t or std::uint16_t.
template <typename T>
bool LanesWithin(const std::uint8_t* raw, const std::vector<T>& low, const std::vector<T>& span) {
    // An empty lane set means no field uses it, so it holds nothing beyond.
    if (low.empty()) {
        return true;
    }
    // low and span are laneBytes or laneBytes / 2 lanes long, so `bytes` is laneBytes, a multiple
    // of 16, and every load is a full 16 bytes.
    const std::size_t bytes = low.size() * sizeof(T);
#ifdef __SSE2__
    const auto load = [](const void* at) {
        return _mm_loadu_si128(static_cast<const __m128i*>(at));
    };
    const auto* const lows = reinterpret_cast<const std::uint8_t*>(low.data());
    const auto* const spans = reinterpret_cast<const std::uint8_t*>(span.data());
    __m128i beyond = _mm_setzero_si128();
    // SSE2 has only a signed greater-than. Flipping the top bit of the wrapped difference turns
    // the unsigned test into that signed test. Example byte lane with low 10 and span 5, stored
    // flipped as 0x85: raw 12 gives 0x82 and is within, while raw 9 gives 0xFF, flipped to 0x7F,
    // and is beyond. An unused lane's span 0xFF flips to 0x7F, which nothing exceeds.
    for (std::size_t i = 0; i < bytes; i += 16) {
        if constexpr (sizeof(T) == 1) {
            const __m128i shifted = _mm_xor_si128(_mm_sub_epi8(load(raw + i), load(lows + i)),
                                                  _mm_set1_epi8(static_cast<char>(0x80)));
            beyond = _mm_or_si128(beyond, _mm_cmpgt_epi8(shifted, load(spans + i)));
        } else {
            // The 16-bit lanes read two raw bytes little-endian, the same as the fallback below.
            const __m128i shifted = _mm_xor_si128(_mm_sub_epi16(load(raw + i), load(lows + i)),
                                                  _mm_set1_epi16(static_cast<short>(0x8000)));
            beyond = _mm_or_si128(beyond, _mm_cmpgt_epi16(shifted, load(spans + i)));
        }
    }
    // Any lane that compared greater sets its bytes in `beyond`, so the mask is non-zero.
    return _mm_movemask_epi8(beyond) == 0;
#else
    // This is the same test one lane at a time; kTop is the lane's top bit.
    constexpr T kTop = static_cast<T>(T{1} << (8 * sizeof(T) - 1));
    bool beyond = false;
    for (std::size_t lane = 0; lane < bytes / sizeof(T); ++lane) {
        T number = raw[lane * sizeof(T)];
        if constexpr (sizeof(T) == 2) {
            // The second byte is the high one, so each word is read little-endian.
            number = static_cast<T>(number | raw[lane * 2 + 1] << 8);
        }
        beyond |= static_cast<T>(static_cast<T>(number - low[lane]) ^ kTop) > (span[lane] ^ kTop);
    }
    return !beyond;
#endif
}

// ParseLimitsText refuses limits for fields in these formats.
bool ShownAsText(DisplayFormat format) {
    return format == DisplayFormat::Hex || format == DisplayFormat::HexPrefixed ||
           format == DisplayFormat::TrueFalse;
}

// std::to_chars with no precision writes the shortest text that reads back to the same double,
// always with '.' (0.1 gives "0.1"); 64 characters are ample.
std::string Shortest(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

bool IsRed(LimitState state) {
    return state == LimitState::RedLow || state == LimitState::RedHigh ||
           state == LimitState::RedInvalid;
}

std::string_view LimitStateName(LimitState state) {
    switch (state) {
        case LimitState::Within:
            return "within";
        case LimitState::YellowLow:
            return "yellow_low";
        case LimitState::YellowHigh:
            return "yellow_high";
        case LimitState::RedLow:
            return "red_low";
        case LimitState::RedHigh:
            return "red_high";
        case LimitState::RedInvalid:
            return "red_invalid";
    }
    // This covers a value outside the listed enumerators.
    return "within";
}

// Red is checked before yellow and low before high, and the comparisons are strict, so a value
// equal to a limit is inside it. With red 0, yellow 10 and 90, red 100: 5 gives YellowLow, -1
// gives RedLow and 95 gives YellowHigh. Any non-finite value gives RedInvalid when a red limit is
// set. Without one, NaN takes the yellow high, then the yellow low, else Within, and an infinity
// falls through to the comparisons.
LimitState ClassifyValue(double value, const FieldLimits& limits) {
    if (!std::isfinite(value)) {
        if (limits.redLow || limits.redHigh) {
            return LimitState::RedInvalid;
        }
        if (std::isnan(value)) {
            return limits.yellowHigh  ? LimitState::YellowHigh
                   : limits.yellowLow ? LimitState::YellowLow
                                      : LimitState::Within;
        }
    }
    if (limits.redLow && value < *limits.redLow) {
        return LimitState::RedLow;
    }
    if (limits.redHigh && value > *limits.redHigh) {
        return LimitState::RedHigh;
    }
    if (limits.yellowLow && value < *limits.yellowLow) {
        return LimitState::YellowLow;
    }
    if (limits.yellowHigh && value > *limits.yellowHigh) {
        return LimitState::YellowHigh;
    }
    return LimitState::Within;
}

// This is a linear search for the first match. ParseLimitsText rejects repeated keys, so one
// parsed set has at most one field per key.
const LimitedField* LimitSet::Find(std::string_view key) const {
    for (const LimitedField& field : fields) {
        if (field.key == key) {
            return &field;
        }
    }
    return nullptr;
}

const LimitedField* LimitSet::Find(std::size_t table, int slot) const {
    for (const LimitedField& field : fields) {
        if (field.table == table && field.slot == slot) {
            return &field;
        }
    }
    return nullptr;
}

// The table isn't compared, so the first field with this slot in any table is found.
const LimitedField* LimitSet::FindSlot(int slot) const {
    for (const LimitedField& field : fields) {
        if (field.slot == slot) {
            return &field;
        }
    }
    return nullptr;
}

// Records are numbered 1 to Count(). Any record out of range, or a slot past the table's, is
// Within.
LimitState StateAt(const LimitedField& field, const RecordTable& table, std::int32_t record) {
    if (record < 1 || record > table.Count() || field.slot >= table.SlotCount()) {
        return LimitState::Within;
    }
    const LimitState state = ClassifyValue(table.Value(record, field.slot), field.limits);
    // A state needs `persistence` records in a row that are not Within (their states may differ),
    // so a record numbered below persistence has too few before it. With persistence 3 and record
    // 10, records 8 and 9 are checked too.
    if (state == LimitState::Within || record < field.limits.persistence) {
        return LimitState::Within;
    }
    for (std::int32_t n = record - field.limits.persistence + 1; n < record; ++n) {
        if (ClassifyValue(table.Value(n, field.slot), field.limits) == LimitState::Within) {
            return LimitState::Within;
        }
    }
    return state;
}

LimitSet ParseLimitsText(std::string_view text, const TelemetryProfile& profile,
                         const SiblingProfiles& siblings, std::string_view sourceName) {
    LimitSet set;
    // lineOf runs parallel to set.fields, so a repeated key can name the line of its first entry.
    std::vector<std::size_t> lineOf;  // the line each field of the set came from
    std::size_t unsaid = 0;
    // Only the first kProblemsTold messages are kept and the rest are counted, so `problems` ends
    // with at most one more entry, the summary.
    const auto problem = [&](std::size_t number, const std::string& text) {
        if (set.problems.size() < kProblemsTold) {
            set.problems.push_back(std::string(sourceName) + " line " + std::to_string(number) +
                                   ": " + text);
        } else {
            ++unsaid;
        }
    };
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        // A line ends at CR, LF or CRLF, and CRLF counts as one end, so the numbers match those an
        // editor shows. Blank and comment lines are numbered too.
        std::size_t end = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
            text.remove_prefix(end + (crLf ? 2 : 1));
        }
        line = Trimmed(line);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem(number, "KEY = RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE] expected");
            continue;
        }
        const std::string_view key = Trimmed(line.substr(0, equals));
        // A "#" after the "=" starts a comment.
        line = line.substr(0, line.find('#', equals));
        std::optional<LimitedField> field;
        // The first matching row over all kinds wins, and the kind's index becomes the field's
        // table.
        ForEachField(profile, [&](std::size_t table, const FieldRow& row, ProductRange products) {
            if (!field && row.key == key) {
                field =
                    LimitedField{std::string(key), table, row.slot, row.format, {}, &row, products};
            }
        });
        if (!field) {
            bool other = false;
            for (const TelemetryProfile* sibling : siblings) {
                ForEachField(*sibling, [&](std::size_t, const FieldRow& row, ProductRange) {
                    other = other || row.key == key;
                });
            }
            // A key that only a sibling profile knows is skipped without a message; a key known
            // nowhere is reported.
            if (!other) {
                problem(number, "no field '" + std::string(key) + "' (see --list-fields)");
            }
            continue;
        }
        const std::string name(key);
        if (ShownAsText(field->format)) {
            problem(number, name + " is shown as text and takes no limits");
            continue;
        }
        const std::vector<std::string_view> words = Words(line.substr(equals + 1));
        if (words.size() != 4 && words.size() != 5) {
            problem(number, name + " needs RED_LOW YELLOW_LOW YELLOW_HIGH RED_HIGH [PERSISTENCE]");
            continue;
        }
        // The four words fill these in order, "-" leaves a limit unset, and reading stops at the
        // first word that is not a number.
        std::optional<double>* limits[] = {&field->limits.redLow, &field->limits.yellowLow,
                                           &field->limits.yellowHigh, &field->limits.redHigh};
        bool readable = true;
        for (std::size_t i = 0; i < 4 && readable; ++i) {
            if (words[i] == "-") {
                continue;
            }
            *limits[i] = Number(words[i]);
            if (!*limits[i]) {
                problem(number, name + ": '" + std::string(words[i]) + "' is not a number");
                readable = false;
            }
        }
        if (readable && words.size() == 5) {
            int persistence = 0;
            const std::string_view word = words[4];
            const auto [end, error] =
                std::from_chars(word.data(), word.data() + word.size(), persistence);
            // A '+' sign is refused here too, and 0 or below is refused.
            if (error != std::errc() || end != word.data() + word.size() || persistence < 1) {
                problem(number, name + ": persistence '" + std::string(word) +
                                    "' is not a whole number from 1 on");
                readable = false;
            }
            field->limits.persistence = persistence;
        }
        if (!readable) {
            continue;
        }
        std::optional<double> below;
        // Only the limits that are set are compared, each with the last set one before it; equal
        // limits pass. "0 - 5 3" fails on 3 < 5.
        for (const std::optional<double>* limit : limits) {
            if (*limit && below && **limit < *below) {
                readable = false;
            }
            if (*limit) {
                below = *limit;
            }
        }
        if (!readable) {
            problem(number, name +
                                ": limits out of order (RED_LOW <= YELLOW_LOW <= YELLOW_HIGH "
                                "<= RED_HIGH)");
            continue;
        }
        // The first entry of a key stays; the index comes from the pointer's distance into
        // `fields`, and lineOf gives its line.
        if (const LimitedField* earlier = set.Find(field->key)) {
            const auto index = static_cast<std::size_t>(earlier - set.fields.data());
            problem(number,
                    name + " was given on line " + std::to_string(lineOf[index]) + " already");
            continue;
        }
        set.fields.push_back(std::move(*field));
        lineOf.push_back(number);
    }
    if (unsaid > 0) {
        set.problems.push_back(std::string(sourceName) + ": " + std::to_string(unsaid) +
                               (unsaid == 1 ? " more line is" : " more lines are") + " ignored");
    }
    return set;
}

// Unset limits are left out: red low 0, yellow high 90 and persistence 3 give "red < 0, yellow >
// 90, after 3 records". With no limits and persistence at most 1 the text is empty.
std::string LimitsText(const FieldLimits& limits) {
    std::string text;
    const auto add = [&text](const char* what, const std::optional<double>& limit) {
        if (limit) {
            text.append(text.empty() ? "" : ", ").append(what).append(Shortest(*limit));
        }
    };
    add("red < ", limits.redLow);
    add("yellow < ", limits.yellowLow);
    add("yellow > ", limits.yellowHigh);
    add("red > ", limits.redHigh);
    if (limits.persistence > 1) {
        text.append(", after ").append(std::to_string(limits.persistence)).append(" records");
    }
    return text;
}

// fields_ holds one watch per field, by field index. byTable_ and bands_ grow to the highest table
// number used, so a table with no field has empty lists.
LimitTracker::LimitTracker(const LimitSet& set) : set_(set), fields_(set.fields.size()) {
    constexpr double kMost = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < set.fields.size(); ++i) {
        const LimitedField& field = set.fields[i];
        if (byTable_.size() <= field.table) {
            byTable_.resize(field.table + 1);
            bands_.resize(field.table + 1);
        }
        byTable_[field.table].push_back(i);
        // The limits are in order: the inner ones set, else the outer ones, bound the band.
        const FieldLimits& l = field.limits;
        // The band is yellow when set, else red, else ±max. Because max is finite, an infinite
        // value still falls outside the band and reaches ClassifyValue.
        bands_[field.table].push_back({i, static_cast<std::size_t>(field.slot),
                                       l.yellowLow.value_or(l.redLow.value_or(-kMost)),
                                       l.yellowHigh.value_or(l.redHigh.value_or(kMost))});
    }
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // Each table's band row is dense from its lowest to its highest slot. Slots with no field get
    // infinite bounds, which let any number pass.
    rows_.resize(bands_.size());
    for (std::size_t t = 0; t < bands_.size(); ++t) {
        if (bands_[t].empty()) {
            continue;
        }
        Row& row = rows_[t];
        const auto [low, high] =
            std::minmax_element(bands_[t].begin(), bands_[t].end(),
                                [](const Band& a, const Band& b) { return a.slot < b.slot; });
        row.first = low->slot;
        row.lo.assign(high->slot - low->slot + 1, -kInfinity);
        row.hi.assign(row.lo.size(), kInfinity);
        for (const Band& band : bands_[t]) {
            row.lo[band.slot - row.first] = band.lo;
            row.hi[band.slot - row.first] = band.hi;
        }
    }
    rawRows_.resize(bands_.size());
    for (std::size_t t = 0; t < bands_.size(); ++t) {
        RawRow& raw = rawRows_[t];
        std::size_t end = 0;  // past the last byte a lane must see
        for (const Band& band : bands_[t]) {
            const FieldRow* row = set.fields[band.field].row;
            if (row != nullptr) {
                end = std::max(end, static_cast<std::size_t>(row->offset + WidthOf(row->read)));
            }
        }
        // Fields' ends are rounded up to whole 16-byte loads: a field at offset 20 that is 2 wide
        // ends at 22, giving laneBytes 32.
        raw.laneBytes = (end + 15) / 16 * 16;
        // A lane starts as no field's: every number within.
        std::vector<std::uint8_t> byteLow(raw.laneBytes, 0), byteSpan(raw.laneBytes, 0xFF);
        // Words are split by the parity of their offset. Odd ones are read from raw + 1, so offset
        // 7 goes to lane 3 of the odd set.
        std::array<std::vector<std::uint16_t>, 2> wordLow, wordSpan;
        for (std::size_t odd = 0; odd < 2; ++odd) {
            wordLow[odd].assign(raw.laneBytes / 2, 0);
            wordSpan[odd].assign(raw.laneBytes / 2, 0xFFFF);
        }
        // These mark a byte or word offset whose lane is already used, so a second field there
        // needs another check.
        std::vector<bool> byteTaken(raw.laneBytes), wordTaken(raw.laneBytes);
        bool anyByte = false, anyWord[2] = {false, false};
        for (std::size_t b = 0; b < bands_[t].size(); ++b) {
            const Band& band = bands_[t][b];
            const LimitedField& field = set.fields[band.field];
            const FieldRow* row = field.row;
            std::optional<std::pair<std::int64_t, std::int64_t>> range;
            // A float's value doesn't come from a whole number, so it gets no raw range.
            if (row != nullptr && row->read != ReadAs::FloatLE) {
                range = RawRange(*row, field.products, band.lo, band.hi);
            }
            if (range && range->first <= range->second) {
                const auto at = static_cast<std::size_t>(row->offset);
                const auto low = static_cast<std::uint64_t>(range->first);
                // The casts keep the low bits, and the wrapping subtraction still holds for signed
                // fields. S8 [-5, 5] stores low 0xFB and span 10, and raw -3 (0xFD) gives 2,
                // within.
                const auto span = static_cast<std::uint64_t>(range->second - range->first);
                const bool isByte = row->read == ReadAs::Byte || row->read == ReadAs::S8;
                const bool isWord = row->read == ReadAs::S16 || row->read == ReadAs::U16;
                if (isByte && !byteTaken[at]) {
                    byteTaken[at] = true;
                    anyByte = true;
                    byteLow[at] = static_cast<std::uint8_t>(low);
                    byteSpan[at] = static_cast<std::uint8_t>(span);
                } else if (isWord && !wordTaken[at]) {
                    wordTaken[at] = true;
                    anyWord[at % 2] = true;
                    wordLow[at % 2][at / 2] = static_cast<std::uint16_t>(low);
                    wordSpan[at % 2][at / 2] = static_cast<std::uint16_t>(span);
                } else if (row->read == ReadAs::S32 || row->read == ReadAs::U32 || isByte ||
                           isWord) {
                    // Two fields on the same bytes: the second is read on its own.
                    RawBand check{row->offset, range->first, span};
                    // 32-bit fields always get a RawBand check, even when first at their offset.
                    if (row->read == ReadAs::S32) {
                        raw.s32.push_back(check);
                    } else if (row->read == ReadAs::U32) {
                        raw.u32.push_back(check);
                    } else {
                        raw.decoded.push_back(b);
                    }
                } else {
                    raw.decoded.push_back(b);
                }
            } else if (row != nullptr && row->read == ReadAs::FloatLE && row->finish == nullptr &&
                       row->calibration.steps[0].op == Step::Op::None &&
                       row->calibration.steps[1].op == Step::Op::None) {
                raw.floats.push_back({row->offset, band.lo, band.hi});
            } else {
                raw.decoded.push_back(b);
            }
        }
        // The spans with their top bit flipped, as the lanes compare them.
        if (anyByte) {
            for (std::uint8_t& span : byteSpan) {
                span ^= 0x80;
            }
            raw.byteLow = std::move(byteLow);
            raw.byteSpan = std::move(byteSpan);
        }
        for (std::size_t odd = 0; odd < 2; ++odd) {
            if (anyWord[odd]) {
                for (std::uint16_t& span : wordSpan[odd]) {
                    span ^= 0x8000;
                }
                raw.wordLow[odd] = std::move(wordLow[odd]);
                raw.wordSpan[odd] = std::move(wordSpan[odd]);
            }
        }
    }
}

bool LimitTracker::RecordInBands(const RecordTable& records, std::size_t table, std::int32_t record,
                                 LaneBuffer& lanes) const {
    const RawRow& row = rawRows_[table];
    const std::span<const std::uint8_t> bytes = records.Raw(record);
    // The lanes read laneBytes from the record's start, and one more for the odd words.
    const std::uint8_t* raw = bytes.data();
    // The odd words load from raw + 1 up to laneBytes bytes. When fewer than laneBytes + 1 bytes
    // are stored from the record, the record is copied into `lanes` so that no load reads past the
    // stored data.
    if (records.StoredBytesFrom(record) < row.laneBytes + 1) {
        std::copy(bytes.begin(), bytes.end(), lanes.begin());
        raw = lanes.data();
    }
    // The checks are joined with `&`, not `&&`, so all of them run without branches.
    bool within = LanesWithin(raw, row.byteLow, row.byteSpan) &
                  LanesWithin(raw, row.wordLow[0], row.wordSpan[0]) &
                  LanesWithin(raw + 1, row.wordLow[1], row.wordSpan[1]) &
                  RawWithin<ReadAs::S32>(raw, row.s32) & RawWithin<ReadAs::U32>(raw, row.u32);
    for (const FloatBand& band : row.floats) {
        const double value = frame_table_detail::ReadInside<ReadAs::FloatLE>(raw, band.offset).real;
        // A NaN fails both comparisons and counts as beyond.
        within &= value >= band.lo && value <= band.hi;
    }
    // Fields with no raw check are fully decoded through their slot.
    for (const std::size_t b : row.decoded) {
        const Band& band = bands_[table][b];
        const double value = records.Value(record, static_cast<int>(band.slot));
        within &= value >= band.lo && value <= band.hi;
    }
    return within;
}

bool LimitTracker::InBands(const Row& row, std::span<const double> values) {
    // values is indexed from the row's first slot, the way the constructor laid out lo and hi.
    const double* const value = values.data() + row.first;
    const double* const lo = row.lo.data();
    const double* const hi = row.hi.data();
    const std::size_t count = row.lo.size();
    std::size_t i = 0;
    // No early exit: a record's few dozen slots are compared two at a time (NaN compares
    // as beyond).
#ifdef __SSE2__
    __m128d beyond = _mm_setzero_pd();
    for (; i + 2 <= count; i += 2) {
        const __m128d v = _mm_loadu_pd(value + i);
        // "Not greater-or-equal" and "not less-or-equal" are true for NaN, which a plain less-than
        // would miss.
        beyond = _mm_or_pd(beyond, _mm_cmpnge_pd(v, _mm_loadu_pd(lo + i)));
        beyond = _mm_or_pd(beyond, _mm_cmpnle_pd(v, _mm_loadu_pd(hi + i)));
    }
    if (_mm_movemask_pd(beyond) != 0) {
        return false;
    }
#endif
    // This handles the odd last slot, or every slot without SSE2; with count 5, slots 0 to 3 go in
    // pairs and slot 4 here.
    bool rest = false;
    for (; i < count; ++i) {
        rest |= !(value[i] >= lo[i]) | !(value[i] <= hi[i]);
    }
    return !rest;
}

void LimitTracker::Step(std::size_t table, std::span<const double> values, std::string_view rxLine,
                        std::int32_t record) {
    // After Step, changes_ holds only this record's changes.
    changes_.clear();
    if (table >= bands_.size() || Quiet(rows_[table], values)) {
        return;
    }
    for (const Band& band : bands_[table]) {
        const double value = values[band.slot];
        // Most values of most records: within, and the field was within before.
        if (value >= band.lo && value <= band.hi && fields_[band.field].run == 0) {
            continue;
        }
        StepField(band, value, rxLine, record, table);
    }
}

void LimitTracker::StepField(const Band& band, double value, std::string_view rxLine,
                             std::int32_t record, std::size_t table) {
    const LimitedField& field = set_.fields[band.field];
    Watch& watch = fields_[band.field];
    // The band was only a filter, so the state comes from ClassifyValue, the same test StateAt
    // uses.
    const LimitState raw = ClassifyValue(value, field.limits);
    LimitState state = LimitState::Within;
    const bool wasRunning = watch.run != 0;
    if (raw == LimitState::Within) {
        watch.run = 0;
    } else {
        // run counts records in a row that are not Within, capped at persistence. With persistence
        // 3, three yellow records give runs 1, 2 and 3, and only the third reports its state.
        watch.run = std::min(watch.run + 1, field.limits.persistence);
        if (watch.run >= field.limits.persistence) {
            state = raw;
        }
    }
    // running counts this table's fields with a non-zero run, changed by -1, 0 or +1, and
    // StepTables takes the fast path only while it is 0.
    rows_[table].running += static_cast<int>(watch.run != 0) - static_cast<int>(wasRunning);
    if (state != LimitState::Within) {
        LimitTally& tally = watch.tally;
        const bool red = IsRed(state);
        // Every record in a reported state is counted, not only changes, and first is set once
        // with the record's number and table.
        ++(red ? tally.red : tally.yellow);
        anyRed_ = anyRed_ || red;
        tally.last = ReceiveTimeOf(rxLine);
        if (tally.first.empty()) {
            tally.first = tally.last;
            tally.firstRecord = record;
            tally.firstTable = static_cast<std::int32_t>(table);
        }
    }
    // A change is recorded only when the reported state differs from the last one, including the
    // step back to Within.
    if (state != watch.state) {
        changes_.push_back({band.field, watch.state, state, value});
        watch.state = state;
    }
}

void LimitTracker::ReadFields(const RecordTable& records, std::size_t table, std::int32_t record,
                              std::span<double> values) const {
    // A few fields are decoded slot by slot; many, with the whole record at once.
    if (byTable_[table].size() * 3 >= values.size()) {
        records.ReadValues(record, values);
        return;
    }
    for (const std::size_t i : byTable_[table]) {
        const int slot = set_.fields[i].slot;
        values[static_cast<std::size_t>(slot)] = records.Value(record, slot);
    }
}

void LimitTracker::StepTables(const TableSet& tables, const ChangeSeen& changed, unsigned threads) {
    // Below this many records a table is compared by the calling thread alone.
    constexpr std::int32_t kSharedMinimum = 1 << 14;
    constexpr unsigned kMostThreads = 16;
    if (threads == 0) {
        // hardware_concurrency may itself return 0, and the clamp then makes it 1.
        threads = std::thread::hardware_concurrency();
    }
    threads = std::clamp(threads, 1U, kMostThreads);
    std::vector<double> values;
    LaneBuffer lanes{};
    for (std::size_t t = 0; t < tables.size(); ++t) {
        if (!Watches(t)) {
            continue;
        }
        const RecordTable& records = tables[t];
        const std::int32_t count = records.Count();
        const auto slots = static_cast<std::size_t>(records.SlotCount());
        values.assign(slots, 0.0);
        // 1 for a record with a value beyond its band, compared ahead by several threads;
        // empty when each record is compared as it is stepped.
        std::vector<std::uint8_t> beyond;
        // Each thread writes its own entries of `beyond` and uses its own LaneBuffer. Entries go
        // from 1 to count, and entry 0 is unused.
        if (threads > 1 && count >= kSharedMinimum) {
            beyond.assign(static_cast<std::size_t>(count) + 1, 0);
            const auto compare = [&, t](std::int32_t from, std::int32_t to) {
                LaneBuffer own{};
                for (std::int32_t n = from; n < to; ++n) {
                    beyond[static_cast<std::size_t>(n)] = RecordInBands(records, t, n, own) ? 0 : 1;
                }
            };
            std::vector<std::thread> helpers;
            // With count 20000 and 4 threads, share is 5001: the calling thread takes [1, 5002)
            // and the helpers take [5002, 10003), [10003, 15004) and [15004, 20001). The min keeps
            // the last range inside count + 1.
            const std::int32_t share = count / static_cast<std::int32_t>(threads) + 1;
            for (unsigned k = 1; k < threads; ++k) {
                const std::int32_t from = 1 + share * static_cast<std::int32_t>(k);
                helpers.emplace_back(compare, std::min(from, count + 1),
                                     std::min(from + share, count + 1));
            }
            // The calling thread compares its share while the helpers run. All are joined before
            // the walk, which must go in record order because runs carry from one record to the
            // next.
            compare(1, std::min(1 + share, count + 1));
            for (std::thread& helper : helpers) {
                helper.join();
            }
        }
        for (std::int32_t n = 1; n <= count; ++n) {
            // A record inside all bands, with no field running, can change no state.
            if (!beyond.empty() && beyond[static_cast<std::size_t>(n)] == 0 &&
                rows_[t].running == 0) {
                changes_.clear();
                continue;
            }
            // Most records: within, read from their raw numbers, with no need of the values
            // or the receive line.
            if (beyond.empty() && rows_[t].running == 0 && RecordInBands(records, t, n, lanes)) {
                changes_.clear();
                continue;
            }
            ReadFields(records, t, n, values);
            // A table's values buffer is reused from record to record, so ReadFields fills only
            // the slots it is asked for.
            Step(t, values, records.RxTimeLine(n), n);
            if (changed) {
                for (const LimitChange& change : changes_) {
                    // Each change of this record goes to the callback with the record's receive
                    // line.
                    changed(change, records.RxTimeLine(n));
                }
            }
        }
    }
}

std::string_view ReceiveTimeOf(std::string_view rxTimeLine) {
    // This keeps at most the first 19 characters, cut at the first CR or LF, so "abc\n" gives
    // "abc". The result points into rxTimeLine, or is "-" when empty.
    std::string_view time = rxTimeLine.substr(0, 19);
    time = time.substr(0, time.find_first_of("\r\n"));
    return time.empty() ? std::string_view("-") : time;
}

// One line is written per field that had any yellow or red record, in the set's order, as "Limits:
// KEY: 2 yellow, 1 red, from FIRST to LAST".
std::string LimitLines(const LimitTracker& tracker) {
    std::string text;
    for (std::size_t i = 0; i < tracker.Set().fields.size(); ++i) {
        const LimitTally& tally = tracker.Tally(i);
        if (tally.yellow + tally.red == 0) {
            continue;
        }
        text.append("Limits: ").append(tracker.Set().fields[i].key).append(": ");
        text.append(std::to_string(tally.yellow)).append(" yellow, ");
        text.append(std::to_string(tally.red)).append(" red, from ");
        text.append(tally.first).append(" to ").append(tally.last).push_back('\n');
    }
    return text;
}

std::string LimitChangeText(const LimitSet& set, const LimitChange& change,
                            std::string_view rxTimeLine, char decimalSeparator) {
    const LimitedField& field = set.fields[change.field];
    std::string text = field.key + ": ";
    // The text names the new state, the receive time and the value in the field's own format with
    // the given separator. The limits are added in brackets, except when the field is back within
    // them.
    text.append(change.to == LimitState::Within ? std::string_view("within its limits again")
                                                : LimitStateName(change.to));
    text.append(" at ").append(ReceiveTimeOf(rxTimeLine)).append(", value ");
    text.append(FormatValue(change.value, field.format, decimalSeparator));
    if (change.to != LimitState::Within) {
        text.append(" (").append(LimitsText(field.limits)).append(")");
    }
    return text;
}

}  // namespace orvanta
