/*
 * Keeps the first rows holding the lowest and highest finite values of a growing list, both over
 * all rows and for each whole block of 64 rows. Extend scans only the new rows into the running
 * total and stores each block once all of its rows are in. Of answers a range by scanning its
 * partial head and tail row by row and joining the whole blocks in between from their stored
 * extremes. Clear must precede a list that does not extend the old one.
 */
#include "viewer/row_extremes.h"

#include <cassert>
#include <cmath>

namespace orvanta {

// Only a strictly lower or higher value replaces the one found first, as in a plain scan.
void RowExtremes::Take(std::span<const double> values, std::size_t row, Extremes& into) {
    const double value = values[row];
    // NaN and infinities are skipped, so a run of only such values keeps kNone.
    if (!std::isfinite(value)) {
        return;
    }
    if (into.lowRow == kNone || value < values[into.lowRow]) {
        into.lowRow = row;
    }
    if (into.highRow == kNone || value > values[into.highRow]) {
        into.highRow = row;
    }
}

// `next` covers rows after those of `into`.
void RowExtremes::Join(std::span<const double> values, const Extremes& next, Extremes& into) {
    // Strict comparisons keep into's row on a tie, because next's rows come later and the earliest
    // row wins.
    if (next.lowRow != kNone &&
        (into.lowRow == kNone || values[next.lowRow] < values[into.lowRow])) {
        into.lowRow = next.lowRow;
    }
    if (next.highRow != kNone &&
        (into.highRow == kNone || values[next.highRow] > values[into.highRow])) {
        into.highRow = next.highRow;
    }
}

void RowExtremes::Clear() {
    blocks_.clear();
    rows_ = 0;
    all_ = {};
}

void RowExtremes::Extend(std::span<const double> values) {
    assert(values.size() >= rows_);
    for (std::size_t row = rows_; row < values.size(); ++row) {
        Take(values, row, all_);
    }
    rows_ = values.size();
    // Only whole blocks are stored: going from 100 to 200 rows adds blocks 1 and 2 (rows 64 to
    // 191), while rows 192 to 199 wait for a later Extend.
    for (std::size_t block = blocks_.size(); (block + 1) * kBlockRows <= rows_; ++block) {
        Extremes extremes;
        for (std::size_t row = block * kBlockRows; row < (block + 1) * kBlockRows; ++row) {
            Take(values, row, extremes);
        }
        blocks_.push_back(extremes);
    }
}

RowExtremes::Extremes RowExtremes::Of(std::span<const double> values, std::size_t begin,
                                      std::size_t end) const {
    assert(begin <= end && end <= rows_ && rows_ <= values.size());
    Extremes found;
    // firstBlock rounds begin up to a block boundary and endBlock rounds end down: for rows 10 to
    // 200 that gives blocks 1 and 2, with rows 10 to 63 and 192 to 199 scanned one by one.
    const std::size_t firstBlock = (begin + kBlockRows - 1) / kBlockRows;
    const std::size_t endBlock = end / kBlockRows;
    // No whole block lies inside the range, so the whole range is scanned directly.
    if (firstBlock >= endBlock) {
        for (std::size_t row = begin; row < end; ++row) {
            Take(values, row, found);
        }
        return found;
    }
    // Head, blocks, then tail, in row order, so that ties resolve to the earliest row as a plain
    // scan would.
    for (std::size_t row = begin; row < firstBlock * kBlockRows; ++row) {
        Take(values, row, found);
    }
    for (std::size_t block = firstBlock; block < endBlock; ++block) {
        Join(values, blocks_[block], found);
    }
    for (std::size_t row = endBlock * kBlockRows; row < end; ++row) {
        Take(values, row, found);
    }
    return found;
}

}  // namespace orvanta
