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

constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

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
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

void Append2(std::string& out, std::int64_t n) {
    out.push_back(static_cast<char>('0' + n / 10 % 10));
    out.push_back(static_cast<char>('0' + n % 10));
}

struct Civil {
    CivilDate date;
    std::int64_t secondOfDay = 0;
    std::int64_t nanos = 0;
};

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

std::int64_t MonthIndex(const CivilDate& date) {
    return date.year * 12 + (date.month - 1);
}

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

void TableTimes::Update(const RecordTable& table) {
    const auto count = static_cast<std::size_t>(table.Count());
    if (count < times_.size()) {
        times_.clear();
    }
    times_.reserve(count);
    for (auto n = static_cast<std::int32_t>(times_.size()) + 1; n <= table.Count(); ++n) {
        const std::optional<ReceiveTime> time = ParseReceiveTime(table.RxTimeLine(n));
        times_.push_back(time ? time->Nanoseconds() : kNoTime);
    }
}

bool PlotSeries::Update(const RecordTable& table) {
    TableTimes times;
    times.Update(table);
    return Update(table, times);
}

bool PlotSeries::Update(const RecordTable& table, const TableTimes& times) {
    if (table.Count() < read_) {
        samples_.clear();
        blocks_.clear();
        untimed_ = 0;
        read_ = 0;
    }
    if (table.Count() == read_) {
        return false;
    }
    const std::size_t before = samples_.size();
    samples_.reserve(static_cast<std::size_t>(table.Count()) - static_cast<std::size_t>(read_) +
                     before);
    const std::vector<std::int64_t>& all = times.Times();
    for (std::int32_t n = read_ + 1; n <= table.Count(); ++n) {
        const std::int64_t time = all[static_cast<std::size_t>(n - 1)];
        if (time == kNoTime) {
            ++untimed_;
            continue;
        }
        samples_.push_back({time, table.Value(n, field_.slot), n});
    }
    read_ = table.Count();
    const auto byTime = [](const PlotSample& a, const PlotSample& b) {
        return std::tie(a.time, a.record) < std::tie(b.time, b.record);
    };
    const auto fresh = samples_.begin() + static_cast<std::ptrdiff_t>(before);
    if (!std::is_sorted(fresh, samples_.end(), byTime)) {
        std::sort(fresh, samples_.end(), byTime);
    }
    std::size_t changedFrom = before;
    if (before > 0 && fresh != samples_.end() && byTime(*fresh, *(fresh - 1))) {
        changedFrom = static_cast<std::size_t>(
            std::upper_bound(samples_.begin(), fresh, *fresh, byTime) - samples_.begin());
        std::inplace_merge(samples_.begin(), fresh, samples_.end(), byTime);
    }
    SummariseFrom(changedFrom);
    return true;
}

void PlotSeries::SummariseFrom(std::size_t sample) {
    const std::size_t first = sample / kBlock;
    blocks_.resize(first);
    for (std::size_t start = first * kBlock; start < samples_.size(); start += kBlock) {
        const std::size_t end = std::min(samples_.size(), start + kBlock);
        Block block;
        block.lastTime = samples_[end - 1].time;
        for (std::size_t k = start; k < end; ++k) {
            if (k > 0 && samples_[k].time - samples_[k - 1].time > kGapNanoseconds) {
                block.gap = true;
            }
            const double v = samples_[k].value;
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
        blocks_.push_back(block);
    }
}

std::size_t PlotSeries::LowerBound(std::int64_t time) const {
    return static_cast<std::size_t>(
        std::lower_bound(samples_.begin(), samples_.end(), time,
                         [](const PlotSample& s, std::int64_t t) { return s.time < t; }) -
        samples_.begin());
}

namespace {

std::size_t LowerIndex(const std::vector<PlotSample>& samples, std::int64_t time) {
    return static_cast<std::size_t>(
        std::lower_bound(samples.begin(), samples.end(), time,
                         [](const PlotSample& s, std::int64_t t) { return s.time < t; }) -
        samples.begin());
}

std::size_t UpperIndex(const std::vector<PlotSample>& samples, std::int64_t time) {
    return static_cast<std::size_t>(
        std::upper_bound(samples.begin(), samples.end(), time,
                         [](std::int64_t t, const PlotSample& s) { return t < s.time; }) -
        samples.begin());
}

}  // namespace

namespace {

// `blocks`: the summaries of `samples` (PlotSeries::Blocks), or null to read every sample.
std::vector<PlotPoint> Reduce(const std::vector<PlotSample>& samples,
                              const PlotSeries::Block* blocks, std::int64_t from, std::int64_t to,
                              int columns) {
    constexpr std::size_t kBlock = PlotSeries::kBlock;
    std::vector<PlotPoint> out;
    if (samples.empty() || to <= from || columns <= 0) {
        return out;
    }
    std::size_t begin = LowerIndex(samples, from);
    std::size_t end = UpperIndex(samples, to);
    begin = begin > 0 ? begin - 1 : begin;
    end = end < samples.size() ? end + 1 : end;
    // Column c holds the times from StartOf(c) up to StartOf(c + 1); a sample moves the column
    // on only when it passes the next start, so most samples cost one comparison.
    const double width = static_cast<double>(to - from) / static_cast<double>(columns);
    const auto startOf = [&](std::int64_t c) {
        return from + static_cast<std::int64_t>(std::ceil(static_cast<double>(c) * width));
    };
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
    double lowValue = 0, highValue = 0;  // samples[low].value and samples[high].value
    bool open = false;
    const auto flush = [&] {
        if (!open) {
            return;
        }
        std::array<std::size_t, 4> picks{first, low, high, last};
        std::sort(picks.begin(), picks.end());
        const auto unique = std::unique(picks.begin(), picks.end());
        for (auto it = picks.begin(); it != unique; ++it) {
            out.push_back({samples[*it].time, samples[*it].value});
        }
        open = false;
    };
    for (std::size_t k = begin; k < end; ++k) {
        // A whole block without a gap inside the open column: its summary stands for its
        // samples (it picks the same first lowest and highest as reading them one by one).
        while (blocks != nullptr && open && k % kBlock == 0 && k > begin && k + kBlock <= end) {
            const PlotSeries::Block& block = blocks[k / kBlock];
            if (block.gap || block.lastTime >= nextStart) {
                break;
            }
            if (block.low != PlotSeries::kNone && block.lowValue < lowValue) {
                low = block.low;
                lowValue = block.lowValue;
            }
            if (block.high != PlotSeries::kNone && block.highValue > highValue) {
                high = block.high;
                highValue = block.highValue;
            }
            last = k + kBlock - 1;
            k += kBlock;
        }
        if (k >= end) {
            break;
        }
        const PlotSample& s = samples[k];
        if (k > begin && s.time - samples[k - 1].time > kGapNanoseconds) {
            flush();
            out.push_back({samples[k - 1].time + 1, std::numeric_limits<double>::quiet_NaN()});
            column = std::numeric_limits<std::int64_t>::min();
        }
        if (!open || s.time >= nextStart) {
            const std::int64_t c = columnOf(s.time);
            if (!open || c != column) {
                flush();
                column = c;
                nextStart = c < 0          ? from
                            : c >= columns ? std::numeric_limits<std::int64_t>::max()
                                           : startOf(c + 1);
                first = low = high = last = k;
                lowValue = highValue = s.value;
                open = true;
                continue;
            }
        }
        if (s.value < lowValue) {
            low = k;
            lowValue = s.value;
        }
        if (s.value > highValue) {
            high = k;
            highValue = s.value;
        }
        last = k;
    }
    flush();
    return out;
}

}  // namespace

std::vector<PlotPoint> ReducePerColumn(const std::vector<PlotSample>& samples, std::int64_t from,
                                       std::int64_t to, int columns) {
    return Reduce(samples, nullptr, from, to, columns);
}

std::vector<PlotPoint> ReducePerColumn(const PlotSeries& series, std::int64_t from, std::int64_t to,
                                       int columns) {
    const std::vector<PlotSample>& samples = series.Samples();
    const bool summarised =
        series.Blocks().size() == (samples.size() + PlotSeries::kBlock - 1) / PlotSeries::kBlock;
    return Reduce(samples, summarised ? series.Blocks().data() : nullptr, from, to, columns);
}

std::optional<std::pair<double, double>> ValueRange(const std::vector<PlotSample>& samples,
                                                    std::int64_t from, std::int64_t to) {
    const std::size_t begin = LowerIndex(samples, from);
    const std::size_t end = UpperIndex(samples, to);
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

std::optional<std::pair<std::int64_t, std::int64_t>> LastPass(
    const std::vector<PlotSample>& samples) {
    if (samples.empty()) {
        return std::nullopt;
    }
    std::size_t start = samples.size() - 1;
    while (start > 0 && samples[start].time - samples[start - 1].time <= kGapNanoseconds) {
        --start;
    }
    return std::make_pair(samples[start].time, samples.back().time);
}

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
                if (date.day == 1 || ((date.day - 1) % every == 0 && date.day - 1 + every <= 30)) {
                    ticks.push_back({day * kDay, DateText(date)});
                }
            }
            return ticks;
        }
        std::optional<CivilDate> shownDate;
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
    const double monthSpan = span / (30.436875 * static_cast<double>(kDay));
    std::int64_t months = kMonths.back();
    for (const std::int64_t candidate : kMonths) {
        if (monthSpan / static_cast<double>(candidate) <= maxLabels) {
            months = candidate;
            break;
        }
    }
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
    if (samples.empty()) {
        return std::nullopt;
    }
    const std::size_t at = LowerIndex(samples, time);
    if (at == 0) {
        return 0;
    }
    if (at == samples.size()) {
        return samples.size() - 1;
    }
    return time - samples[at - 1].time <= samples[at].time - time ? at - 1 : at;
}

XYPairs PairXY(const PlotSeries& x, const PlotSeries& y, std::int64_t from, std::int64_t to) {
    XYPairs pairs;
    const std::vector<PlotSample>& xs = x.Samples();
    const std::vector<PlotSample>& ys = y.Samples();
    const std::size_t begin = LowerIndex(xs, from);
    const std::size_t end = UpperIndex(xs, to);
    if (x.Field().table == y.Field().table) {
        std::int32_t highest = 0;
        for (const PlotSample& s : ys) {
            highest = std::max(highest, s.record);
        }
        std::vector<std::int64_t> byRecord(static_cast<std::size_t>(highest) + 1, -1);
        for (std::size_t k = 0; k < ys.size(); ++k) {
            byRecord[static_cast<std::size_t>(ys[k].record)] = static_cast<std::int64_t>(k);
        }
        for (std::size_t k = begin; k < end; ++k) {
            const PlotSample& s = xs[k];
            const std::int64_t partner =
                s.record <= highest ? byRecord[static_cast<std::size_t>(s.record)] : -1;
            if (partner < 0) {
                ++pairs.leftOut;
                continue;
            }
            pairs.points.push_back(
                {s.value, ys[static_cast<std::size_t>(partner)].value, s.time, s.record});
        }
        return pairs;
    }
    for (std::size_t k = begin; k < end; ++k) {
        const PlotSample& s = xs[k];
        const std::optional<std::size_t> partner = NearestSample(ys, s.time);
        if (!partner || std::llabs(ys[*partner].time - s.time) > kPairNanoseconds) {
            ++pairs.leftOut;
            continue;
        }
        pairs.points.push_back({s.value, ys[*partner].value, s.time, s.record});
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
        const PlotField& field = series[column]->Field();
        out.push_back(',');
        out += CsvCell(field.unit.empty() ? field.key : field.key + " (" + field.unit + ")");
        const std::vector<PlotSample>& samples = series[column]->Samples();
        const std::size_t end = UpperIndex(samples, to);
        for (std::size_t k = LowerIndex(samples, from); k < end; ++k) {
            cells.push_back(
                {samples[k].time, field.table, samples[k].record, column, samples[k].value});
        }
    }
    out += "\r\n";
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
