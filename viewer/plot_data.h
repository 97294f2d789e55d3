// The Plots window's model without widgets: fields of any table placed on a UTC time axis by
// their receive times, reduced to what a plot of a given pixel width can show, the time axis'
// labels, X-Y pairs of two fields, and the samples of a time range as CSV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry_profile.h"

namespace orvanta {

// A step between consecutive samples longer than this is a gap (between passes): lines are
// not drawn across it.
inline constexpr std::int64_t kGapNanoseconds = 5LL * 60 * 1'000'000'000;
// Fields of two tables pair each sample with the other table's nearest sample within this.
inline constexpr std::int64_t kPairNanoseconds = 5LL * 1'000'000'000;

// A field the Plots window can show: one row of a frame kind that fills a value.
struct PlotField {
    std::size_t table = 0;  // index into the TableSet (and the kinds)
    int slot = 0;
    std::string key;  // as --list-fields prints it
    std::string caption;
    std::string unit;  // empty: none
};

// Every field of every kind of the program, in kind and row order.
std::vector<PlotField> PlotFields(const TelemetryProfile& profile);
// The field of `key`, if the program has one.
std::optional<PlotField> FindPlotField(const TelemetryProfile& profile, std::string_view key);

struct PlotSample {
    std::int64_t time = 0;  // nanoseconds since 1970-01-01 00:00:00 UTC
    double value = 0;
    std::int32_t record = 0;
};

// The receive times of a table's records, read once for all its fields: by record, and the
// timed records in time order (receive time, then record number).
inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min();
class TableTimes {
  public:
    // Reads the records it has not read yet; a table that shrank is read again.
    void Update(const RecordTable& table);
    // Forgets what was read (a new batch): the next Update reads the table from its first
    // record, and every series reads it again.
    void Restart();
    // How many times it was restarted, by Restart or by a table that shrank.
    std::uint64_t Restarts() const { return restarts_; }
    // Index n - 1 holds record n's time; kNoTime where the receive line holds no parsable time.
    const std::vector<std::int64_t>& Times() const { return times_; }

    // The timed records in time order.
    std::size_t Size() const { return inOrder_ ? times_.size() : order_.size(); }
    std::int32_t RecordAt(std::size_t k) const {
        return inOrder_ ? static_cast<std::int32_t>(k + 1) : order_[k];
    }
    std::int64_t TimeAt(std::size_t k) const {
        return times_[static_cast<std::size_t>(RecordAt(k) - 1)];
    }
    std::int64_t Untimed() const { return untimed_; }

    // Counts the updates that read records; the last of them left the time order before
    // ChangedFrom() as it was.
    std::uint64_t Version() const { return version_; }
    std::size_t ChangedFrom() const { return changedFrom_; }

  private:
    std::vector<std::int64_t> times_;
    // The records in time order; empty while every record is timed and they came in time
    // order (the usual log), which then is the record order.
    std::vector<std::int32_t> order_;
    bool inOrder_ = true;
    std::int64_t untimed_ = 0;
    std::uint64_t restarts_ = 0;
    std::uint64_t version_ = 0;
    std::size_t changedFrom_ = 0;
};

// One field's samples in time order: the table's timed records, each value decoded from its
// record when read (a million samples then cost a few summaries instead of their copies).
// Records whose receive line holds no parsable time are counted, not placed.
class PlotSeries {
  public:
    explicit PlotSeries(PlotField field) : field_(std::move(field)) {}

    const PlotField& Field() const { return field_; }
    std::int64_t Untimed() const { return times_ != nullptr ? times_->Untimed() : 0; }
    // Reads the records of `table` it has not read yet; a table that shrank (a new batch) is
    // read again from its first record. Returns whether anything changed. The table must stay
    // where it is while the series is read.
    bool Update(const RecordTable& table);
    // The same with the table's receive times kept by the caller: `times` up to date with the
    // table, and at the same place for as long as the series is read.
    bool Update(const RecordTable& table, const TableTimes& times);

    std::size_t Size() const { return size_; }
    bool Empty() const { return size_ == 0; }
    std::int64_t Time(std::size_t k) const { return times_->TimeAt(k); }
    std::int32_t Record(std::size_t k) const { return times_->RecordAt(k); }
    // NaN for a record the table no longer holds (a new batch not yet read).
    double Value(std::size_t k) const {
        const std::int32_t record = Record(k);
        return record <= table_->Count() ? table_->Value(record, field_.slot)
                                         : std::numeric_limits<double>::quiet_NaN();
    }
    PlotSample Sample(std::size_t k) const { return {Time(k), Value(k), Record(k)}; }
    // Every sample, copied.
    std::vector<PlotSample> Samples() const;

    // The index of the first sample at or after `time`, and after it.
    std::size_t LowerBound(std::int64_t time) const;
    std::size_t UpperBound(std::int64_t time) const;

    // Summaries of the samples in blocks of at most kBlock samples, a block ending before
    // each gap (a gap lies before a block's first sample or nowhere in it): the block's first
    // sample, the first index of its lowest and of its highest value and those values (NaN
    // values left out; none when all are NaN) and its last sample's time and value. A reduction
    // reads a whole block that falls within one pixel column from its summary, without touching its
    // samples; a month of passes has a gap every few hundred samples.
    static constexpr std::size_t kBlock = 32;
    static constexpr std::uint32_t kNone = 0xffffffffu;
    struct Block {
        double lowValue = 0;
        double highValue = 0;
        double lastValue = 0;
        std::int64_t lastTime = 0;
        std::uint32_t first = 0;
        std::uint32_t low = kNone;
        std::uint32_t high = kNone;
        bool gapBefore = false;
    };
    const std::vector<Block>& Blocks() const { return blocks_; }

  private:
    void SummariseFrom(std::size_t sample);

    PlotField field_;
    const RecordTable* table_ = nullptr;
    const TableTimes* times_ = nullptr;
    std::unique_ptr<TableTimes> ownTimes_;  // when Update is not given them
    std::vector<Block> blocks_;
    std::size_t size_ = 0;       // samples summarised
    std::uint64_t version_ = 0;  // of the times then
};

// A point of a reduced line; a NaN value breaks the line (a gap).
struct PlotPoint {
    std::int64_t time = 0;
    double value = 0;
};

// What a plot `columns` pixels wide shows of `samples` between `from` and `to`: at most the
// first, lowest, highest and last sample of each pixel column, in time order, with a break
// wherever consecutive samples lie more than kGapNanoseconds apart. The samples just outside
// the range are kept so that lines run to the edges.
std::vector<PlotPoint> ReducePerColumn(const std::vector<PlotSample>& samples, std::int64_t from,
                                       std::int64_t to, int columns);
// The same, reading the whole blocks inside a column from their summaries: a step costs about
// one read per block instead of one per sample.
std::vector<PlotPoint> ReducePerColumn(const PlotSeries& series, std::int64_t from, std::int64_t to,
                                       int columns);

// The lowest and highest value between `from` and `to`; none when no sample lies there.
std::optional<std::pair<double, double>> ValueRange(const std::vector<PlotSample>& samples,
                                                    std::int64_t from, std::int64_t to);

// The span of the samples after the last gap; none without samples.
std::optional<std::pair<std::int64_t, std::int64_t>> LastPass(
    const std::vector<PlotSample>& samples);
std::optional<std::pair<std::int64_t, std::int64_t>> LastPass(const PlotSeries& series);

struct TimeTick {
    std::int64_t time = 0;
    std::string label;
};

// Labels of a UTC time axis from `from` to `to` with room for about `maxLabels` labels:
// seconds within a pass, hours and dates over days, months over a year. Labels of times of
// day carry the date at the first label and wherever the day changes, so a span across
// midnight always shows it.
std::vector<TimeTick> TimeTicks(std::int64_t from, std::int64_t to, int maxLabels);

// "YYYY-MM-DD HH:MM:SS.mmm" of a time (UTC).
std::string UtcText(std::int64_t time);

// The index of the sample nearest to `time`; none without samples.
std::optional<std::size_t> NearestSample(const std::vector<PlotSample>& samples, std::int64_t time);
std::optional<std::size_t> NearestSample(const PlotSeries& series, std::int64_t time);

struct XYPoint {
    double x = 0, y = 0;
    std::int64_t time = 0;  // the x sample's
    std::int32_t record = 0;
};
struct XYPairs {
    std::vector<XYPoint> points;
    std::int64_t leftOut = 0;  // x samples without a partner
};
// Pairs two fields: of one table by record, of two tables each x sample with the y sample
// nearest in receive time within kPairNanoseconds. Only samples between `from` and `to`.
XYPairs PairXY(const PlotSeries& x, const PlotSeries& y, std::int64_t from, std::int64_t to);

// The samples of `series` between `from` and `to` (inclusive) as CSV: a UTC time column, then
// one column per field headed by its key and unit; one row per record, in time order.
std::string RangeCsv(const std::vector<const PlotSeries*>& series, std::int64_t from,
                     std::int64_t to);

}  // namespace orvanta
