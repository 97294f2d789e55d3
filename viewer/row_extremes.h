// The extremes of a growing list of chart rows, kept per block of rows, so that the chart can
// reduce a million rows to its pixel columns on every drawing without reading most of them,
// and a followed log that adds a few rows costs only those rows.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <vector>

namespace orvanta {

class RowExtremes {
  public:
    static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

    // Of a run of rows: the first row holding its lowest finite value and the first holding
    // its highest, as a scan from the first row to the last finds them; kNone when no value
    // of the run is finite.
    struct Extremes {
        std::size_t lowRow = kNone;
        std::size_t highRow = kNone;
    };

    // Forgets every row.
    void Clear();
    // Takes the rows of `values` after those already taken; the rows taken before must
    // still stand unchanged at the start of `values`.
    void Extend(std::span<const double> values);
    std::size_t Rows() const { return rows_; }

    // Rows begin..end-1 of `values`, the list the rows were taken from (end <= Rows()).
    Extremes Of(std::span<const double> values, std::size_t begin, std::size_t end) const;
    // Every row taken.
    Extremes All() const { return all_; }

  private:
    static constexpr std::size_t kBlockRows = 64;

    static void Take(std::span<const double> values, std::size_t row, Extremes& into);
    static void Join(std::span<const double> values, const Extremes& next, Extremes& into);

    std::vector<Extremes> blocks_;  // one per whole block of kBlockRows rows
    std::size_t rows_ = 0;
    Extremes all_;
};

}  // namespace orvanta
