/*
 * Turns profile rows into plottable fields and reads each record table's receive times into a time
 * order that grows with the table (TableTimes). A PlotSeries follows one TableTimes and summarises
 * its samples in blocks of up to kBlock samples, each block cut short at a gap. After a single
 * step of the times, the blocks are rebuilt only from the first changed sample. Reduce thins a
 * span to at most four points per pixel column, skipping whole blocks through their summaries, and
 * marks gaps with NaN points. Ticks, UTC text, X–Y pairing and CSV export read the same
 * time-sorted samples by binary search.
 */
#include "viewer/plot_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <tuple>

#include "core/receive_time.h"

namespace orvanta {

namespace {

// Times here are signed nanosecond counts, and a day is 86,400 × 10^9 of them.
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

// Only spaces are trimmed, and an empty or all-space unit gives an empty string, which RangeCsv
// treats as having no unit.
std::string TrimUnit(std::string_view unit) {
    const auto first = unit.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = unit.find_last_not_of(' ');
    return std::string(unit.substr(first, last - first + 1));
}

// Floor division for times before 1970 too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    // C++ division truncates toward zero: for a = -1 and b = kDay, q is 0 and the remainder is -1,
    // so the result becomes -1 and puts that nanosecond on the previous day.
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Writes only the last two decimal digits, zero padded: 7 gives "07" and 123 gives "23".
void Append2(std::string& out, std::int64_t n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

struct Civil {
    CivilDate date;
    std::int64_t secondOfDay = 0;
    std::int64_t nanos = 0;
};

// Because days is floored, within is never negative: for time -1, days is -1 and within is kDay -
// 1, that is second 86399 and nanosecond 999999999.
Civil ToCivil(std::int64_t time) {
    const std::int64_t days = FloorDiv(time, kDay);
    const std::int64_t within = time - days * kDay;
    return {CivilFromDays(days), within / kSecond, within % kSecond};
}

std::string DateText(const CivilDate& date) {
    std::string out = std::to_string(date.year);
    out.push_back('-');
    Append2(out, date.month);
    out.push_back('-');
    Append2(out, date.day);
    return out;
}

// Gives HH:MM, or HH:MM:SS when seconds is set; a secondOfDay of 3725 gives 01:02:05.
std::string ClockText(std::int64_t secondOfDay, bool seconds) {
    std::string out;
    Append2(out, secondOfDay / 3600);
    out.push_back(':');
    Append2(out, secondOfDay / 60 % 60);
    if (seconds) {
        out.push_back(':');
        Append2(out, secondOfDay % 60);
    }
    return out;
}

// Counts months from year 0, so consecutive months differ by one across a year's end: month 12 of
// year 1 gives 23 and month 1 of year 2 gives 24.
std::int64_t MonthIndex(const CivilDate& date) {
    return date.year * 12 + (date.month - 1);
}

// The inverse of MonthIndex; floored division maps index -1 to month 12 of year -1. Returns
// midnight of that month's first day.
std::int64_t MonthStart(std::int64_t monthIndex) {
    const std::int64_t year = FloorDiv(monthIndex, 12);
    const auto month = static_cast<unsigned>(monthIndex - year * 12 + 1);
    return DaysFromCivil(static_cast<int>(year), month, 1) * kDay;
}

std::string NumberText(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

// A cell holding a comma, quote, CR or LF is wrapped in quotes with each quote doubled, so a"b
// becomes "a""b"; any other text passes unchanged.
std::string CsvCell(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"') {
            out.push_back('"');
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// Splits the time into floored seconds and 0 to 999999999 nanoseconds. It then asks for the fewest
// fraction digits (3, 6 or 9) that hold the nanoseconds exactly: 500000000 gives 3 and 500 gives
// 9. Whole seconds keep the default.
std::string IsoText(std::int64_t time) {
    ReceiveTime receive;
    receive.seconds = FloorDiv(time, kSecond);
    receive.nanoseconds = static_cast<std::uint32_t>(time - receive.seconds * kSecond);
    if (receive.nanoseconds != 0) {
        receive.fractionDigits = receive.nanoseconds % 1'000'000 == 0 ? 3
                                 : receive.nanoseconds % 1'000 == 0   ? 6
                                                                      : 9;
    }
    return Iso8601(receive);
}

}  // namespace

// A field's table index is its kind's position in Kinds(). Rows with no caption or key, read as
// None, or with a slot the kind does not hold are left out.
std::vector<PlotField> PlotFields(const TelemetryProfile& profile) {
    std::vector<PlotField> fields;
    const auto kinds = profile.Kinds();
    for (std::size_t table = 0; table < kinds.size(); ++table) {
        const FrameKind& kind = kinds[table];
        for (const FieldRow& row : kind.rows) {
            if (row.caption.empty() || row.key.empty() || row.read == ReadAs::None ||
                !kind.HoldsSlot(row.slot)) {
                continue;
            }
            fields.push_back({table, row.slot, std::string(row.key), std::string(row.caption),
                              TrimUnit(row.unit)});
        }
    }
    return fields;
}

std::optional<PlotField> FindPlotField(const TelemetryProfile& profile, std::string_view key) {
    for (PlotField& field : PlotFields(profile)) {
        if (field.key == key) {
            return std::move(field);
        }
    }
    return std::nullopt;
}

// Adding 2 puts a follower more than one version behind, so PlotSeries::Update summarises from
// sample 0 rather than from ChangedFrom.
void TableTimes::Restart() {
    times_.clear();
    order_.clear();
    inOrder_ = true;
    untimed_ = 0;
    version_ += 2;  // every series reads it again
    ++restarts_;
}

// Reads only the records added since the last call, numbered from 1 through RxTimeLine. A table
// that shrank is read again from the start, and a record with no parsable time stores kNoTime.
void TableTimes::Update(const RecordTable& table) {
    const auto count = static_cast<std::size_t>(table.Count());
    if (count < times_.size()) {
        Restart();
    }
    if (count == times_.size()) {
        return;
    }
    const std::size_t before = times_.size();
    const std::size_t sizeBefore = Size();
    times_.reserve(count);
    for (auto n = static_cast<std::int32_t>(before) + 1; n <= table.Count(); ++n) {
        const std::optional<ReceiveTime> time = ParseReceiveTime(table.RxTimeLine(n));
        times_.push_back(time ? time->Nanoseconds() : kNoTime);
    }
    // changedFrom_ starts at the old sample count, the first new position, and moves earlier only
    // when new samples merge in among the old ones.
    changedFrom_ = sizeBefore;
    ++version_;
    // While in order, order_ stays empty. The first untimed or earlier-timed record turns it into
    // the explicit list 1..before of the records read so far, which were all timed and ascending.
    if (inOrder_) {
        // Still in record order while every new record is timed and none goes back in time.
        std::size_t k = before;
        while (k < count && times_[k] != kNoTime && (k == 0 || times_[k] >= times_[k - 1])) {
            ++k;
        }
        if (k == count) {
            return;
        }
        inOrder_ = false;
        order_.resize(before);
        for (std::size_t i = 0; i < before; ++i) {
            order_[i] = static_cast<std::int32_t>(i + 1);
        }
    }
    // Untimed records are counted and kept out of order_, so they give no sample.
    for (std::size_t i = before; i < count; ++i) {
        if (times_[i] == kNoTime) {
            ++untimed_;
        } else {
            order_.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    const auto byTime = [this](std::int32_t a, std::int32_t b) {
        const std::int64_t ta = times_[static_cast<std::size_t>(a - 1)];
        const std::int64_t tb = times_[static_cast<std::size_t>(b - 1)];
        return ta != tb ? ta < tb : a < b;
    };
    const auto fresh = order_.begin() + static_cast<std::ptrdiff_t>(sizeBefore);
    if (!std::is_sorted(fresh, order_.end(), byTime)) {
        std::sort(fresh, order_.end(), byTime);
    }
    // New samples earlier than the last old one are merged in. With old times 10 and 20 (records 1
    // and 2) and record 3 at 15, changedFrom_ becomes 1 and order_ becomes 1, 3, 2.
    if (sizeBefore > 0 && fresh != order_.end() && byTime(*fresh, *(fresh - 1))) {
        changedFrom_ = static_cast<std::size_t>(
            std::upper_bound(order_.begin(), fresh, *fresh, byTime) - order_.begin());
        std::inplace_merge(order_.begin(), fresh, order_.end(), byTime);
    }
}

bool PlotSeries::Update(const RecordTable& table) {
    if (!ownTimes_) {
        ownTimes_ = std::make_unique<TableTimes>();
    }
    ownTimes_->Update(table);
    return Update(table, *ownTimes_);
}

// Returns false when it follows the same table and times and their version has not moved. After
// exactly one Update of the times, only samples from the lower of the old size and ChangedFrom
// onward are summarised again. A Restart, a skipped version, or a new table or times starts from
// 0.
bool PlotSeries::Update(const RecordTable& table, const TableTimes& times) {
    const bool same = times_ == &times && table_ == &table;
    table_ = &table;
    times_ = &times;
    if (same && version_ == times.Version()) {
        return false;
    }
    const std::size_t from =
        same && version_ + 1 == times.Version() ? std::min(size_, times.ChangedFrom()) : 0;
    version_ = times.Version();
    size_ = times.Size();
    SummariseFrom(from);
    return true;
}

std::vector<PlotSample> PlotSeries::Samples() const {
    std::vector<PlotSample> samples;
    samples.reserve(size_);
    for (std::size_t k = 0; k < size_; ++k) {
        samples.push_back(Sample(k));
    }
    return samples;
}

void PlotSeries::SummariseFrom(std::size_t sample) {
    // Again from the start of the block that holds `sample`.
    const auto kept = std::upper_bound(blocks_.begin(), blocks_.end(), sample,
                                       [](std::size_t k, const Block& b) { return k < b.first; });
    blocks_.erase(kept == blocks_.begin() ? kept : kept - 1, blocks_.end());
    // k resumes at the first sample of the last block still kept after the erase; that block is
    // popped and built again. When no block is kept, k resumes at 0.
    std::size_t k = blocks_.empty() ? 0 : blocks_.back().first;
    if (!blocks_.empty()) {
        blocks_.pop_back();
    }
    // previous is the time of the sample before k, so the first rebuilt block can tell whether a
    // gap precedes it.
    std::int64_t previous = k > 0 ? Time(k - 1) : 0;
    while (k < size_) {
        Block block;
        block.first = static_cast<std::uint32_t>(k);
        // A block never spans a gap. A jump of more than kGapNanoseconds ends the block before the
        // later sample, because the break leaves k there. That sample then starts the next block
        // with gapBefore set.
        block.gapBefore = k > 0 && Time(k) - previous > kGapNanoseconds;
        const std::size_t end = std::min(size_, k + kBlock);
        for (; k < end; ++k) {
            const std::int64_t time = Time(k);
            if (k > block.first && time - previous > kGapNanoseconds) {
                break;
            }
            previous = time;
            const double v = Value(k);
            // lastValue takes even a NaN, while low and high skip NaNs and stay kNone in a block
            // holding only NaNs. The strict comparisons keep the first lowest and the first
            // highest.
            block.lastValue = v;
            if (std::isnan(v)) {
                continue;
            }
            if (block.low == kNone || v < block.lowValue) {
                block.low = static_cast<std::uint32_t>(k);
                block.lowValue = v;
            }
            if (block.high == kNone || v > block.highValue) {
                block.high = static_cast<std::uint32_t>(k);
                block.highValue = v;
            }
        }
        block.lastTime = previous;
        blocks_.push_back(block);
    }
}

namespace {

// The samples of a vector or of a series, read alike.
struct VectorSamples {
    const std::vector<PlotSample>& v;
    std::size_t Size() const { return v.size(); }
    std::int64_t Time(std::size_t k) const { return v[k].time; }
    double Value(std::size_t k) const { return v[k].value; }
    std::int32_t Record(std::size_t k) const { return v[k].record; }
};
struct SeriesSamples {
    const PlotSeries& s;
    std::size_t Size() const { return s.Size(); }
    std::int64_t Time(std::size_t k) const { return s.Time(k); }
    double Value(std::size_t k) const { return s.Value(k); }
    std::int32_t Record(std::size_t k) const { return s.Record(k); }
};

// Binary search over samples sorted by time: returns the first index whose time is at least time,
// and UpperIndex returns the first index whose time is greater. For times 1, 2, 2, 3 and time 2
// they give 1 and 3.
template <class Samples>
std::size_t LowerIndex(const Samples& samples, std::int64_t time) {
    std::size_t low = 0, high = samples.Size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (samples.Time(mid) < time) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

template <class Samples>
std::size_t UpperIndex(const Samples& samples, std::int64_t time) {
    std::size_t low = 0, high = samples.Size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (samples.Time(mid) <= time) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return low;
}

}  // namespace

std::size_t PlotSeries::LowerBound(std::int64_t time) const {
    return LowerIndex(SeriesSamples{*this}, time);
}

std::size_t PlotSeries::UpperBound(std::int64_t time) const {
    return UpperIndex(SeriesSamples{*this}, time);
}

namespace {

// `blocks`: the summaries of `samples` (PlotSeries::Blocks), or null to read every sample.
template <class Samples>
std::vector<PlotPoint> Reduce(const Samples& samples, const std::vector<PlotSeries::Block>* blocks,
                              std::int64_t from, std::int64_t to, int columns) {
    std::vector<PlotPoint> out;
    // Nothing is drawn for no samples, an empty or reversed span, or no columns.
    if (samples.Size() == 0 || to <= from || columns <= 0) {
        return out;
    }
    std::size_t begin = LowerIndex(samples, from);
    std::size_t end = UpperIndex(samples, to);
    // One sample beyond each end of the span is included, so the line reaches the edges of the
    // plot.
    begin = begin > 0 ? begin - 1 : begin;
    end = end < samples.Size() ? end + 1 : end;
    // Column c holds the times from StartOf(c) up to StartOf(c + 1); a sample moves the column
    // on only when it passes the next start, so most samples cost one comparison.
    const double width = static_cast<double>(to - from) / static_cast<double>(columns);
    const auto startOf = [&](std::int64_t c) {
        return from + static_cast<std::int64_t>(std::ceil(static_cast<double>(c) * width));
    };
    // Starts from the divided estimate and corrects it against startOf, so rounding never
    // misplaces a time. With from 0, to 10 and 4 columns the starts are 0, 3, 5, 8 and 10, and
    // time 7 stays in column 2. Times at or after to give column 4, and times before from give -1.
    const auto columnOf = [&](std::int64_t time) {
        if (time < from) {
            return std::int64_t{-1};
        }
        std::int64_t c = std::min<std::int64_t>(
            columns, static_cast<std::int64_t>(static_cast<double>(time - from) / width));
        while (c > 0 && time < startOf(c)) {
            --c;
        }
        while (c < columns && time >= startOf(c + 1)) {
            ++c;
        }
        return c;
    };
    std::int64_t nextStart = std::numeric_limits<std::int64_t>::min();
    out.reserve(std::min<std::size_t>(end - begin, static_cast<std::size_t>(columns) * 4 + 8));

    std::int64_t column = std::numeric_limits<std::int64_t>::min();
    std::size_t first = 0, low = 0, high = 0, last = 0;
    double firstValue = 0, lowValue = 0, highValue = 0, lastValue = 0;  // those samples' values
    bool open = false;
    const auto flush = [&] {
        if (!open) {
            return;
        }
        // In index order, each sample once; the values are known, so none is decoded again.
        std::array<std::pair<std::size_t, double>, 4> picks{
            {{first, firstValue}, {low, lowValue}, {high, highValue}, {last, lastValue}}};
        std::sort(picks.begin(), picks.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < picks.size(); ++i) {
            if (i == 0 || picks[i].first != picks[i - 1].first) {
                out.push_back({samples.Time(picks[i].first), picks[i].second});
            }
        }
        open = false;
    };
    // The block that holds sample k.
    std::size_t block = 0;
    if (blocks != nullptr) {
        block = static_cast<std::size_t>(
            std::upper_bound(
                blocks->begin(), blocks->end(), begin,
                [](std::size_t k, const PlotSeries::Block& b) { return k < b.first; }) -
            blocks->begin() - 1);
    }
    for (std::size_t k = begin; k < end; ++k) {
        const std::int64_t time = samples.Time(k);
        const double value = samples.Value(k);
        // Across a gap, the open column is flushed and a NaN point one nanosecond after the
        // earlier sample breaks the line. Resetting column makes the next sample open a fresh
        // column.
        if (k > begin && time - samples.Time(k - 1) > kGapNanoseconds) {
            flush();
            out.push_back({samples.Time(k - 1) + 1, std::numeric_limits<double>::quiet_NaN()});
            column = std::numeric_limits<std::int64_t>::min();
        }
        bool opened = false;
        // Only a sample reaching nextStart, or the first one after a flush, needs columnOf. A new
        // column flushes the old one and starts all four picks at this sample.
        if (!open || time >= nextStart) {
            const std::int64_t c = columnOf(time);
            if (!open || c != column) {
                flush();
                column = c;
                nextStart = c < 0          ? from
                            : c >= columns ? std::numeric_limits<std::int64_t>::max()
                                           : startOf(c + 1);
                first = low = high = last = k;
                firstValue = lowValue = highValue = lastValue = value;
                open = opened = true;
            }
        }
        if (!opened) {
            if (value < lowValue) {
                low = k;
                lowValue = value;
            }
            if (value > highValue) {
                high = k;
                highValue = value;
            }
            last = k;
            lastValue = value;
        }
        if (blocks == nullptr) {
            continue;
        }
        // The rest of a block that starts here, and the blocks after it up to a gap, while they
        // lie within the open column: their summaries stand for their samples (they pick the
        // same first lowest and highest as reading the samples one by one).
        while (block + 1 < blocks->size() && (*blocks)[block + 1].first <= k) {
            ++block;
        }
        for (std::size_t at = block; at < blocks->size() && (*blocks)[at].first <= k + 1;) {
            const PlotSeries::Block& summary = (*blocks)[at];
            const std::size_t blockEnd =
                at + 1 < blocks->size() ? (*blocks)[at + 1].first : samples.Size();
            // A summary is used only when all of these hold: its block starts at this sample or
            // the next, no gap precedes a block starting at the next sample, the block ends within
            // the widened range, and its last time stays before the next column. k then jumps to
            // the block's last sample, so the loop continues after the block.
            if ((summary.first != k && summary.first != k + 1) ||
                (summary.first == k + 1 && summary.gapBefore) || blockEnd > end ||
                summary.lastTime >= nextStart) {
                break;
            }
            if (summary.low != PlotSeries::kNone && summary.lowValue < lowValue) {
                low = summary.low;
                lowValue = summary.lowValue;
            }
            if (summary.high != PlotSeries::kNone && summary.highValue > highValue) {
                high = summary.high;
                highValue = summary.highValue;
            }
            last = blockEnd - 1;
            lastValue = summary.lastValue;
            k = blockEnd - 1;
            block = at;
            ++at;
        }
    }
    flush();
    return out;
}

}  // namespace

std::vector<PlotPoint> ReducePerColumn(const std::vector<PlotSample>& samples, std::int64_t from,
                                       std::int64_t to, int columns) {
    return Reduce(VectorSamples{samples}, nullptr, from, to, columns);
}

std::vector<PlotPoint> ReducePerColumn(const PlotSeries& series, std::int64_t from, std::int64_t to,
                                       int columns) {
    return Reduce(SeriesSamples{series}, series.Blocks().empty() ? nullptr : &series.Blocks(), from,
                  to, columns);
}

// Only samples from from to to inclusive count, without the edge samples that Reduce adds. NaN and
// infinite values are skipped, and nullopt means the span holds no finite value.
std::optional<std::pair<double, double>> ValueRange(const std::vector<PlotSample>& samples,
                                                    std::int64_t from, std::int64_t to) {
    const VectorSamples all{samples};
    const std::size_t begin = LowerIndex(all, from);
    const std::size_t end = UpperIndex(all, to);
    if (begin >= end) {
        return std::nullopt;
    }
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::size_t k = begin; k < end; ++k) {
        const double v = samples[k].value;
        if (std::isfinite(v)) {
            low = std::min(low, v);
            high = std::max(high, v);
        }
    }
    if (low > high) {
        return std::nullopt;
    }
    return std::make_pair(low, high);
}

namespace {

// Walks back from the last sample while neighbours are at most kGapNanoseconds apart, then returns
// the first and last time of that final run. With times 0, 1, 100, 101 and a gap limit of 10, it
// gives 100 and 101.
template <class Samples>
std::optional<std::pair<std::int64_t, std::int64_t>> LastPassOf(const Samples& samples) {
    if (samples.Size() == 0) {
        return std::nullopt;
    }
    std::size_t start = samples.Size() - 1;
    while (start > 0 && samples.Time(start) - samples.Time(start - 1) <= kGapNanoseconds) {
        --start;
    }
    return std::make_pair(samples.Time(start), samples.Time(samples.Size() - 1));
}

// Compares the samples on each side of the lower bound, and a tie goes to the earlier one: times
// 10 and 20 with time 15 give the sample at 10. Times outside the samples give the first or the
// last sample.
template <class Samples>
std::optional<std::size_t> NearestOf(const Samples& samples, std::int64_t time) {
    if (samples.Size() == 0) {
        return std::nullopt;
    }
    const std::size_t at = LowerIndex(samples, time);
    if (at == 0) {
        return 0;
    }
    if (at == samples.Size()) {
        return samples.Size() - 1;
    }
    return time - samples.Time(at - 1) <= samples.Time(at) - time ? at - 1 : at;
}

}  // namespace

std::optional<std::pair<std::int64_t, std::int64_t>> LastPass(
    const std::vector<PlotSample>& samples) {
    return LastPassOf(VectorSamples{samples});
}

std::optional<std::pair<std::int64_t, std::int64_t>> LastPass(const PlotSeries& series) {
    return LastPassOf(SeriesSamples{series});
}

// Takes the first fixed step that gives at most maxLabels steps over the span. For 10 minutes with
// maxLabels 6, steps up to 1 minute give too many (10 at 1 minute), so 2 minutes (5) is chosen.
std::vector<TimeTick> TimeTicks(std::int64_t from, std::int64_t to, int maxLabels) {
    std::vector<TimeTick> ticks;
    if (to <= from || maxLabels < 1) {
        return ticks;
    }
    const double span = static_cast<double>(to - from);
    static constexpr std::array<std::int64_t, 22> kFixed = {
        1 * kSecond, 2 * kSecond, 5 * kSecond, 10 * kSecond, 15 * kSecond, 30 * kSecond,
        1 * kMinute, 2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute,
        1 * kHour,   2 * kHour,   3 * kHour,   6 * kHour,    12 * kHour,   1 * kDay,
        2 * kDay,    5 * kDay,    10 * kDay,   15 * kDay};
    for (const std::int64_t step : kFixed) {
        if (span / static_cast<double>(step) > maxLabels) {
            continue;
        }
        if (step > kDay) {
            // Days of the month 1, 1 + step, ...; none so late that the next month's first
            // day would crowd it.
            const std::int64_t every = step / kDay;
            for (std::int64_t day = FloorDiv(from + kDay - 1, kDay); day * kDay <= to; ++day) {
                const CivilDate date = CivilFromDays(day);
                // With every 5, days 1, 6, 11, 16, 21 and 26 are marked, but 31 is not, since 30 +
                // 5 passes 30.
                if (date.day == 1 || ((date.day - 1) % every == 0 && date.day - 1 + every <= 30)) {
                    ticks.push_back({day * kDay, DateText(date)});
                }
            }
            return ticks;
        }
        std::optional<CivilDate> shownDate;
        // Ticks fall on whole multiples of step, starting at the first one at or after from. Only
        // the first tick of each new UTC day carries the date, and seconds show only for steps
        // under a minute.
        for (std::int64_t t = FloorDiv(from + step - 1, step) * step; t <= to; t += step) {
            const Civil civil = ToCivil(t);
            std::string label;
            if (step >= kDay) {
                label = DateText(civil.date);
            } else {
                const bool newDay = !shownDate || shownDate->year != civil.date.year ||
                                    shownDate->month != civil.date.month ||
                                    shownDate->day != civil.date.day;
                if (newDay) {
                    label = DateText(civil.date) + " ";
                    shownDate = civil.date;
                }
                label += ClockText(civil.secondOfDay, step < kMinute);
            }
            ticks.push_back({t, std::move(label)});
        }
        return ticks;
    }
    // Months, then years.
    static constexpr std::array<std::int64_t, 9> kMonths = {1, 2, 3, 6, 12, 24, 60, 120, 600};
    // A month is taken as 30.436875 days, which is 365.2425 / 12. When no candidate fits, 600
    // months is used.
    const double monthSpan = span / (30.436875 * static_cast<double>(kDay));
    std::int64_t months = kMonths.back();
    for (const std::int64_t candidate : kMonths) {
        if (monthSpan / static_cast<double>(candidate) <= maxLabels) {
            months = candidate;
            break;
        }
    }
    // The first tick is the first month index divisible by months whose start is not before from.
    // A from in the middle of a month that is already a multiple moves on by one step.
    std::int64_t index = MonthIndex(ToCivil(from).date);
    index = FloorDiv(index + months - 1, months) * months;
    if (MonthStart(index) < from) {
        index += months;
    }
    for (std::int64_t t = MonthStart(index); t <= to; index += months, t = MonthStart(index)) {
        const CivilDate date = ToCivil(t).date;
        std::string label = std::to_string(date.year);
        if (months < 12) {
            label.push_back('-');
            Append2(label, date.month);
        }
        ticks.push_back({t, std::move(label)});
    }
    return ticks;
}

// Milliseconds are truncated and written as three digits, so 45600000 nanoseconds gives .045.
std::string UtcText(std::int64_t time) {
    const Civil civil = ToCivil(time);
    std::string out = DateText(civil.date) + " " + ClockText(civil.secondOfDay, true) + ".";
    const std::int64_t millis = civil.nanos / 1'000'000;
    out.push_back(static_cast<char>('0' + millis / 100));
    Append2(out, millis % 100);
    return out;
}

std::optional<std::size_t> NearestSample(const std::vector<PlotSample>& samples,
                                         std::int64_t time) {
    return NearestOf(VectorSamples{samples}, time);
}

std::optional<std::size_t> NearestSample(const PlotSeries& series, std::int64_t time) {
    return NearestOf(SeriesSamples{series}, time);
}

// Only x samples from from to to are paired, and each one without a partner adds to leftOut.
XYPairs PairXY(const PlotSeries& x, const PlotSeries& y, std::int64_t from, std::int64_t to) {
    XYPairs pairs;
    const std::size_t begin = x.LowerBound(from);
    const std::size_t end = x.UpperBound(to);
    // Fields of one table are paired by record number through a map from record to y index. A
    // later y sample of the same record overwrites an earlier one.
    if (x.Field().table == y.Field().table) {
        std::int32_t highest = 0;
        for (std::size_t k = 0; k < y.Size(); ++k) {
            highest = std::max(highest, y.Record(k));
        }
        std::vector<std::int64_t> byRecord(static_cast<std::size_t>(highest) + 1, -1);
        for (std::size_t k = 0; k < y.Size(); ++k) {
            byRecord[static_cast<std::size_t>(y.Record(k))] = static_cast<std::int64_t>(k);
        }
        for (std::size_t k = begin; k < end; ++k) {
            const PlotSample s = x.Sample(k);
            const std::int64_t partner =
                s.record <= highest ? byRecord[static_cast<std::size_t>(s.record)] : -1;
            if (partner < 0) {
                ++pairs.leftOut;
                continue;
            }
            pairs.points.push_back(
                {s.value, y.Value(static_cast<std::size_t>(partner)), s.time, s.record});
        }
        return pairs;
    }
    // Across tables, the partner is the y sample nearest in time, kept only when it lies within
    // kPairNanoseconds.
    for (std::size_t k = begin; k < end; ++k) {
        const PlotSample s = x.Sample(k);
        const std::optional<std::size_t> partner = NearestSample(y, s.time);
        if (!partner || std::llabs(y.Time(*partner) - s.time) > kPairNanoseconds) {
            ++pairs.leftOut;
            continue;
        }
        pairs.points.push_back({s.value, y.Value(*partner), s.time, s.record});
    }
    return pairs;
}

std::string RangeCsv(const std::vector<const PlotSeries*>& series, std::int64_t from,
                     std::int64_t to) {
    struct Cell {
        std::int64_t time;
        std::size_t table;
        std::int32_t record;
        std::size_t column;
        double value;
    };
    std::vector<Cell> cells;
    std::string out = "time_utc";
    for (std::size_t column = 0; column < series.size(); ++column) {
        const PlotSeries& one = *series[column];
        const PlotField& field = one.Field();
        out.push_back(',');
        out += CsvCell(field.unit.empty() ? field.key : field.key + " (" + field.unit + ")");
        const std::size_t end = one.UpperBound(to);
        for (std::size_t k = one.LowerBound(from); k < end; ++k) {
            cells.push_back({one.Time(k), field.table, one.Record(k), column, one.Value(k)});
        }
    }
    out += "\r\n";
    // Sorting by time, table and record brings one record's values together. Series of one table
    // share a row, while another table's value at the same time gets a row of its own. Columns
    // without a value stay empty.
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return std::tie(a.time, a.table, a.record, a.column) <
               std::tie(b.time, b.table, b.record, b.column);
    });
    std::vector<std::string> row(series.size());
    for (std::size_t k = 0; k < cells.size();) {
        std::fill(row.begin(), row.end(), std::string());
        std::size_t j = k;
        for (; j < cells.size() && cells[j].time == cells[k].time &&
               cells[j].table == cells[k].table && cells[j].record == cells[k].record;
             ++j) {
            row[cells[j].column] = NumberText(cells[j].value);
        }
        // Rows end in CRLF, and each row's time is written with only as many fraction digits as it
        // needs.
        out += IsoText(cells[k].time);
        for (const std::string& value : row) {
            out.push_back(',');
            out += value;
        }
        out += "\r\n";
        k = j;
    }
    return out;
}

}  // namespace orvanta
