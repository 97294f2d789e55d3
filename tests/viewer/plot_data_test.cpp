// The Plots window's model: samples placed by receive time, the per-column reduction with its
// gaps, the time axis' labels, X-Y pairing and the CSV of a range.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/receive_time.h"
#include "profiles/beacon/beacon_profile.h"
#include "tests/common/stored_values.h"
#include "viewer/plot_data.h"

namespace orvanta {
namespace {

// Receive times are counted in nanoseconds, so one second is 10^9 and half a second (the .5 of a
// time line) is kS / 2.
constexpr std::int64_t kS = 1'000'000'000;

// Turns a receive-time line into nanoseconds. The optional is dereferenced unchecked, so callers
// here pass only lines that parse.
std::int64_t At(const char* line) {
    return ParseReceiveTime(line)->Nanoseconds();
}

// One-slot value store that every RecordTable in this file is built over, matching the slot count
// 1 they are given.
const testing::StoredValues kOneValue(1);

// A table of one slot whose record n holds values[n-1] at times[n-1] ("" = no time).
RecordTable Table(const std::vector<std::string>& times, const std::vector<double>& values) {
    RecordTable table("t", 1, kOneValue);
    for (std::size_t i = 0; i < times.size(); ++i) {
        const std::int32_t n = table.AppendRecord();
        // The "\r" makes each time line end as a CRLF line would; the parsing tests below still
        // expect these times to be read.
        table.SetRxTimeLine(n, times[i] + "\r");
        testing::SetValue(table, n, 0, values[i]);
    }
    return table;
}

// Slot 0 of table index `table`. The unit defaults to "V", which the CSV header shows as "volts
// (V)".
PlotField Field(std::size_t table, std::string key, std::string unit = "V") {
    return {table, 0, std::move(key), "Caption", std::move(unit)};
}

TEST(PlotSeriesTest, PlacesRecordsByReceiveTimeAndCountsThoseWithout) {
    // "no time here" and the nonexistent date 2024-02-30 do not parse, so Untimed is 2. The
    // trailing " extra" is tolerated. The other three sort as record 3 (12:00:01), record 4
    // (12:00:03.5) and record 1 (12:00:05).
    RecordTable table = Table({"2024-03-01 12:00:05", "no time here", "2024-03-01 12:00:01",
                               "2024-03-01 12:00:03.5 extra", "2024-02-30 12:00:00"},
                              {1, 2, 3, 4, 5});
    PlotSeries series(Field(0, "a"));
    ASSERT_TRUE(series.Update(table));
    EXPECT_EQ(series.Untimed(), 2);
    ASSERT_EQ(series.Samples().size(), 3u);
    EXPECT_EQ(series.Samples()[0].record, 3);
    EXPECT_EQ(series.Samples()[1].record, 4);
    EXPECT_EQ(series.Samples()[1].time, At("2024-03-01 12:00:03") + kS / 2);
    EXPECT_EQ(series.Samples()[2].record, 1);
    // With no new records, Update reports that nothing changed.
    EXPECT_FALSE(series.Update(table));

    // New records join in time order; a table that starts again is read again.
    const std::int32_t n = table.AppendRecord();
    table.SetRxTimeLine(n, "2024-03-01 12:00:02");
    EXPECT_TRUE(series.Update(table));
    ASSERT_EQ(series.Samples().size(), 4u);
    // Record 6 at 12:00:02 falls between record 3 (12:00:01) and record 4 (12:00:03.5), so it
    // lands at index 1 rather than at the end.
    EXPECT_EQ(series.Samples()[1].record, 6);
    // After the reset the table holds fewer records than the series has read. The series then
    // rereads from record 1, dropping the old samples and the untimed count.
    table.ResetCount();
    table.SetRxTimeLine(table.AppendRecord(), "2024-03-01 13:00:00");
    EXPECT_TRUE(series.Update(table));
    EXPECT_EQ(series.Samples().size(), 1u);
    EXPECT_EQ(series.Untimed(), 0);
}

TEST(PlotFieldsTest, KeysAreThoseOfTheFieldList) {
    const BeaconProfile profile;
    const std::vector<PlotField> fields = PlotFields(profile);
    ASSERT_FALSE(fields.empty());
    const std::string list = FieldListText(profile);
    for (const PlotField& field : fields) {
        // The key is framed by tabs so that it must match a whole column of the list, not part of
        // a longer key.
        EXPECT_NE(list.find("\t" + field.key + "\t"), std::string::npos) << field.key;
    }
    EXPECT_TRUE(FindPlotField(profile, fields.back().key));
    EXPECT_FALSE(FindPlotField(profile, "no_such_field"));
}

// The reduction keeps, per pixel column, the extremes of the samples in it, so the drawn line
// spans the same values as every sample would; a step longer than five minutes breaks it.
TEST(ReducePerColumnTest, KeepsEachColumnsExtremesAndBreaksAtGaps) {
    std::vector<PlotSample> samples;
    const std::int64_t start = At("2024-03-01 12:00:00");
    for (int i = 0; i < 10000; ++i) {
        // Samples are 0.1 s apart. From index 6000 every time moves 10 minutes later, so the
        // single step 5999→6000 is longer than five minutes and lies inside the range (about 1200
        // s after start).
        const std::int64_t gap = i >= 6000 ? 10 * 60 * kS : 0;  // a second pass
        // The i % 7 term keeps neighbouring values distinct, so each column's extremes come from
        // specific samples.
        samples.push_back({start + i * kS / 10 + gap, std::sin(i * 0.37) * 100 + i % 7, i + 1});
    }
    const std::int64_t from = start + 50 * kS;
    const std::int64_t to = start + 1500 * kS;
    const int columns = 300;
    const std::vector<PlotPoint> points = ReducePerColumn(samples, from, to, columns);
    // Bound of four points for each of the 300 columns and for the two neighbours outside the
    // range, plus one point for the single break.
    ASSERT_LE(points.size(), static_cast<std::size_t>(columns + 2) * 4 + 1);

    int breaks = 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        EXPECT_LE(points[i - 1].time, points[i].time);
        breaks += std::isnan(points[i].value) ? 1 : 0;
    }
    EXPECT_EQ(breaks, 1);

    // Per column: the same lowest and highest value as the samples.
    const double span = static_cast<double>(to - from);
    // Every 37th column is checked. A time maps to its column by flooring its share of the range
    // times 300; for example, from + span / 2 falls in column 150.
    for (int c = 0; c < columns; c += 37) {
        double low = 1e9, high = -1e9, drawnLow = 1e9, drawnHigh = -1e9;
        for (const PlotSample& s : samples) {
            if (s.time >= from && s.time <= to &&
                static_cast<int>(static_cast<double>(s.time - from) / span * columns) == c) {
                low = std::min(low, s.value);
                high = std::max(high, s.value);
            }
        }
        for (const PlotPoint& p : points) {
            if (!std::isnan(p.value) && p.time >= from && p.time <= to &&
                static_cast<int>(static_cast<double>(p.time - from) / span * columns) == c) {
                drawnLow = std::min(drawnLow, p.value);
                drawnHigh = std::max(drawnHigh, p.value);
            }
        }
        EXPECT_EQ(drawnLow, low) << "column " << c;
        EXPECT_EQ(drawnHigh, high) << "column " << c;
    }
    // The neighbours outside the range are kept so the line reaches both edges.
    EXPECT_LT(points.front().time, from);
    EXPECT_GT(points.back().time, to);
}

// The series' reduction reads whole blocks from their summaries; it must draw exactly what
// reading every sample draws, over ranges and widths that cut blocks anywhere, with gaps,
// equal values, NaN values and samples sharing a time.
TEST(ReducePerColumnTest, BlockSummariesDrawWhatEverySampleDraws) {
    // Fixed seed, so a failing round repeats identically.
    std::mt19937 random(17);
    RecordTable table("t", 1, kOneValue);
    std::vector<std::string> times;
    std::int64_t at = At("2024-03-01 12:00:00");
    for (int i = 0; i < 5000; ++i) {
        const std::uint32_t roll = random() % 1000;
        // About 0.3% of steps are 20-minute gaps and about 4.7% are zero, so records share a time.
        // The rest step roll/100 seconds, between 0.5 and about 10 s.
        at += roll < 3 ? 20 * 60 * kS : roll < 50 ? 0 : static_cast<std::int64_t>(roll) * kS / 100;
        const std::int32_t n = table.AppendRecord();
        table.SetRxTimeLine(n, UtcText(at));
        // roll % 97 == 0 gives NaN values. roll % 5 == 0 gives runs of equal 1.0. The rest are
        // rounded, so ties are common too.
        const double value = roll % 97 == 0  ? std::nan("")
                             : roll % 5 == 0 ? 1.0
                                             : std::round(std::sin(i * 0.1) * 20 + roll % 13);
        testing::SetValue(table, n, 0, value);
    }
    PlotSeries series(Field(0, "a"));
    ASSERT_TRUE(series.Update(table));
    const std::vector<PlotSample>& samples = series.Samples();
    ASSERT_EQ(samples.size(), 5000u);
    const std::int64_t first = samples.front().time;
    const std::int64_t span = samples.back().time - first;
    // Compares times and values exactly. Two NaNs count as equal here, since NaN != NaN would
    // otherwise fail every NaN point.
    const auto same = [](const std::vector<PlotPoint>& a, const std::vector<PlotPoint>& b) {
        if (a.size() != b.size()) {
            return false;
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            const bool bothNan = std::isnan(a[i].value) && std::isnan(b[i].value);
            if (a[i].time != b[i].time || (!bothNan && a[i].value != b[i].value)) {
                return false;
            }
        }
        return true;
    };
    for (int round = 0; round < 300; ++round) {
        // Endpoints range from a tenth of the span before the first sample to about 1.15 spans
        // after it, so ranges can start or end outside the data. min/max below order them.
        std::int64_t from =
            first - span / 10 + static_cast<std::int64_t>(random() % 1000) * span / 800;
        std::int64_t to =
            first - span / 10 + static_cast<std::int64_t>(random() % 1000) * span / 800;
        // Every tenth round covers exactly the first to the last sample.
        if (round % 10 == 0) {
            from = first;
            to = samples.back().time;
        }
        const int columns = 1 + static_cast<int>(random() % 1200);
        // Compares the series overload, which reads block summaries, with the plain sample
        // overload, which reads every sample.
        EXPECT_TRUE(same(ReducePerColumn(series, std::min(from, to), std::max(from, to), columns),
                         ReducePerColumn(samples, std::min(from, to), std::max(from, to), columns)))
            << "round " << round << " columns " << columns;
    }

    // Records read later (some earlier in time) update the summaries.
    for (int i = 0; i < 300; ++i) {
        const std::int32_t n = table.AppendRecord();
        table.SetRxTimeLine(
            n,
            UtcText((first + static_cast<std::int64_t>(random() % 1000) * span / 1000) / kS * kS));
        // 1000 + i is above every earlier value (at most about 32). Each new record therefore
        // becomes its block's maximum, and a summary that kept its old maximum would draw wrong.
        testing::SetValue(table, n, 0, 1000.0 + i);
    }
    ASSERT_TRUE(series.Update(table));
    for (const int columns : {7, 300, 1100}) {
        EXPECT_TRUE(same(ReducePerColumn(series, first, samples.back().time, columns),
                         ReducePerColumn(series.Samples(), first, samples.back().time, columns)))
            << columns;
    }
}

TEST(LastPassTest, IsTheSamplesAfterTheLastGap) {
    const std::int64_t t = At("2024-03-01 12:00:00");
    // Steps are 60 s, 3540 s and 300 s. Only the 3540 s step is longer than five minutes, so the
    // last pass runs from 3600 s to 3900 s.
    const std::vector<PlotSample> samples = {
        {t, 0, 1}, {t + 60 * kS, 0, 2}, {t + 3600 * kS, 0, 3}, {t + 3900 * kS, 0, 4}};
    const auto pass = LastPass(samples);
    ASSERT_TRUE(pass);
    EXPECT_EQ(pass->first, t + 3600 * kS);  // 300 s is not yet a gap
    EXPECT_EQ(pass->second, t + 3900 * kS);
}

// One time range and the tick labels TimeTicks must give for it.
struct TickCase {
    const char* from;
    const char* to;
    std::vector<std::string> labels;
};

TEST(TimeTicksTest, LabelsFitTheSpanAndShowTheDateAcrossMidnight) {
    // Spans of a minute, a day, a month, a year and four years give steps of 10 s, 3 h, 5 days, 2
    // months and 1 year. The first label, and any tick on a new day, carries the date. In the
    // four-year case ticks start at 2021, the first year boundary inside the range.
    const std::vector<TickCase> cases = {
        {"2024-03-01 12:00:00",
         "2024-03-01 12:01:00",
         {"2024-03-01 12:00:00", "12:00:10", "12:00:20", "12:00:30", "12:00:40", "12:00:50",
          "12:01:00"}},
        {"2024-03-01 23:59:30",
         "2024-03-02 00:00:30",
         {"2024-03-01 23:59:30", "23:59:40", "23:59:50", "2024-03-02 00:00:00", "00:00:10",
          "00:00:20", "00:00:30"}},
        {"2024-03-01 00:00:00",
         "2024-03-02 00:00:00",
         {"2024-03-01 00:00", "03:00", "06:00", "09:00", "12:00", "15:00", "18:00", "21:00",
          "2024-03-02 00:00"}},
        {"2024-03-01 00:00:00",
         "2024-03-31 00:00:00",
         {"2024-03-01", "2024-03-06", "2024-03-11", "2024-03-16", "2024-03-21", "2024-03-26"}},
        {"2024-01-01 00:00:00",
         "2025-01-01 00:00:00",
         {"2024-01", "2024-03", "2024-05", "2024-07", "2024-09", "2024-11", "2025-01"}},
        {"2020-06-15 00:00:00", "2024-06-15 00:00:00", {"2021", "2022", "2023", "2024"}},
    };
    for (const TickCase& c : cases) {
        std::vector<std::string> labels;
        // The third argument 8 is the tick count the labels are chosen around; the cases give
        // between 4 and 9.
        for (const TimeTick& tick : TimeTicks(At(c.from), At(c.to), 8)) {
            labels.push_back(tick.label);
        }
        EXPECT_EQ(labels, c.labels) << c.from << " to " << c.to;
    }
}

TEST(PairXYTest, PairsByRecordInOneTableAndWithinFiveSecondsAcrossTables) {
    RecordTable a =
        Table({"2024-03-01 12:00:00", "2024-03-01 12:00:10", "2024-03-01 12:00:20"}, {1, 2, 3});
    RecordTable b =
        Table({"2024-03-01 12:00:04", "2024-03-01 12:00:16", "2024-03-01 12:00:26"}, {10, 20, 30});
    // x and y read the same table index, so they pair record by record. `other` has table index 1,
    // so it pairs with x by nearest time.
    PlotSeries x(Field(0, "x")), y(Field(0, "y")), other(Field(1, "z"));
    x.Update(a);
    y.Update(a);
    other.Update(b);
    const std::int64_t from = At("2024-03-01 00:00:00");
    const std::int64_t to = At("2024-03-02 00:00:00");

    const XYPairs same = PairXY(x, y, from, to);
    ASSERT_EQ(same.points.size(), 3u);
    EXPECT_EQ(same.leftOut, 0);
    EXPECT_EQ(same.points[1].record, 2);

    // 12:00:00 pairs with 12:00:04, 12:00:10 is 6 s from both, 12:00:20 pairs with 12:00:16.
    const XYPairs across = PairXY(x, other, from, to);
    ASSERT_EQ(across.points.size(), 2u);
    EXPECT_EQ(across.leftOut, 1);
    EXPECT_EQ(across.points[0].y, 10);
    // The second pair is x's record 3 (value 3, 12:00:20) with b's 12:00:16 sample (value 20).
    EXPECT_EQ(across.points[1].x, 3);
    EXPECT_EQ(across.points[1].y, 20);
}

TEST(RangeCsvTest, HoldsExactlyTheSamplesInTheRange) {
    RecordTable a = Table({"2024-03-01 12:00:00", "2024-03-01 12:00:10.25", "2024-03-01 12:00:20",
                           "2024-03-01 12:00:30"},
                          {1, 2.5, 3, 4});
    RecordTable b = Table({"2024-03-01 12:00:10.25", "2024-03-01 12:00:15"}, {-7, 8});
    PlotSeries x(Field(0, "volts")), y(Field(1, "temp, inside", "degC"));
    x.Update(a);
    y.Update(b);
    // Both ends are inclusive: 12:00:20 is kept, while 12:00:00 and 12:00:30 are not.
    const std::string csv =
        RangeCsv({&x, &y}, At("2024-03-01 12:00:10"), At("2024-03-01 12:00:20"));
    // Each sample gets its own row, with an empty cell for the other series, including at the
    // shared time 12:00:10.250, where x's row comes first. The caption containing a comma is
    // quoted, milliseconds are written only when nonzero, and lines end in CRLF.
    EXPECT_EQ(csv,
              "time_utc,volts (V),\"temp, inside (degC)\"\r\n"
              "2024-03-01T12:00:10.250Z,2.5,\r\n"
              "2024-03-01T12:00:10.250Z,,-7\r\n"
              "2024-03-01T12:00:15Z,,8\r\n"
              "2024-03-01T12:00:20Z,3,\r\n");
}

}  // namespace
}  // namespace orvanta
