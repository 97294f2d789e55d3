// The chart's extremes per run of rows must be what a plain scan of the run finds, however
// the rows arrived: ties keep the first row, values that are not finite never count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <random>
#include <vector>

#include "viewer/row_extremes.h"

namespace orvanta {
namespace {

RowExtremes::Extremes Scan(const std::vector<double>& values, std::size_t begin, std::size_t end) {
    RowExtremes::Extremes found;
    for (std::size_t row = begin; row < end; ++row) {
        if (!std::isfinite(values[row])) {
            continue;
        }
        if (found.lowRow == RowExtremes::kNone || values[row] < values[found.lowRow]) {
            found.lowRow = row;
        }
        if (found.highRow == RowExtremes::kNone || values[row] > values[found.highRow]) {
            found.highRow = row;
        }
    }
    return found;
}

void ExpectSame(const RowExtremes::Extremes& got, const RowExtremes::Extremes& want) {
    EXPECT_EQ(got.lowRow, want.lowRow);
    EXPECT_EQ(got.highRow, want.highRow);
}

// Few distinct values (many ties), both zeros, and runs with nothing finite.
double Draw(std::mt19937& random) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double pool[] = {-2.0, -0.0, 0.0, 1.5, 3.0, 7.0, kInf, -kInf, std::nan("")};
    return pool[std::uniform_int_distribution<int>(0, 8)(random)];
}

TEST(RowExtremes, EveryRunOfRowsGivesWhatAPlainScanFinds) {
    std::mt19937 random(7);
    std::vector<double> values;
    RowExtremes extremes;
    // Rows arrive one at a time, in small pieces and in large ones, across block edges.
    for (const std::size_t piece : {1U, 1U, 62U, 1U, 1U, 3U, 200U, 64U, 64U, 1000U, 5U}) {
        for (std::size_t i = 0; i < piece; ++i) {
            values.push_back(Draw(random));
        }
        extremes.Extend(values);
        ASSERT_EQ(extremes.Rows(), values.size());
        SCOPED_TRACE(values.size());
        ExpectSame(extremes.All(), Scan(values, 0, values.size()));
        for (int k = 0; k < 300; ++k) {
            std::size_t a = std::uniform_int_distribution<std::size_t>(0, values.size())(random);
            std::size_t b = std::uniform_int_distribution<std::size_t>(0, values.size())(random);
            if (a > b) {
                std::swap(a, b);
            }
            ExpectSame(extremes.Of(values, a, b), Scan(values, a, b));
        }
        ExpectSame(extremes.Of(values, 0, values.size()), Scan(values, 0, values.size()));
    }
}

TEST(RowExtremes, RowsWithoutAFiniteValueHaveNoExtremes) {
    const double nan = std::nan("");
    std::vector<double> values(300, nan);
    values[150] = -std::numeric_limits<double>::infinity();
    RowExtremes extremes;
    extremes.Extend(values);
    EXPECT_EQ(extremes.All().lowRow, RowExtremes::kNone);
    EXPECT_EQ(extremes.Of(values, 10, 290).highRow, RowExtremes::kNone);

    values.push_back(4.0);
    extremes.Extend(values);
    EXPECT_EQ(extremes.All().lowRow, 300U);
    EXPECT_EQ(extremes.All().highRow, 300U);

    extremes.Clear();
    EXPECT_EQ(extremes.Rows(), 0U);
    EXPECT_EQ(extremes.All().lowRow, RowExtremes::kNone);
}

}  // namespace
}  // namespace orvanta
