// The one calibration arithmetic: forwards as the decoder applies it, backwards as frames are
// made and as the archive finds the whole number a value came from, and spelled out by the
// same steps as an expression.

#include "core/calibration.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::test {
namespace {

// The order of the steps decides the last bits: x x 20 / 1000 is not x / 1000 x 20 for every
// x, and a whole-number product is exact where a double one is not.
TEST(Calibration, StepsRunInTheirOrder) {
    int differ = 0;
    for (std::int64_t raw = 0; raw <= 65535; ++raw) {
        const double value = *Apply(kAltitude, {true, raw, 0});
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value),
                  std::bit_cast<std::uint64_t>(static_cast<double>(raw * 20) / 1000));
        differ += value != static_cast<double>(raw) / 1000 * 20 ? 1 : 0;
    }
    EXPECT_GT(differ, 0);
    const std::int64_t big = (std::int64_t{1} << 53) + 1;
    EXPECT_EQ(*Apply(Calibrate(Times(3)), {true, big, 0}), static_cast<double>(big * 3));
    EXPECT_EQ(*Apply(Calibrate(Times(3)), {false, 0, 2.5}), 7.5);
}

// A whole-number product beyond the bounds leaves the value empty; inside them it stays.
TEST(Calibration, WholeProductsStayWithinTheirBounds) {
    const WholeBounds s16{-32768, 32767};
    EXPECT_EQ(Apply(Calibrate(Times(-300)), {true, 109, 0}, s16), -32700.0);
    EXPECT_EQ(Apply(Calibrate(Times(-300)), {true, 110, 0}, s16), std::nullopt);
    EXPECT_EQ(Apply(Calibrate(Times(-300)), {true, 110, 0}), -33000.0);
    EXPECT_EQ(Apply(kAltitude, {true, 65535, 0}, s16), std::nullopt);
}

// Every raw number of a calibration is found again from its value, and undoing the steps
// lands on it (the sample generator rounds that to the raw number).
TEST(Calibration, InvertFindsTheRawNumber) {
    const Calibration calibrations[] = {kAngularRate,
                                        kOver16384,
                                        kOver180,
                                        kOver360,
                                        Calibrate(Times(16), Over(2.5)),
                                        Calibrate(TimesReal(0.0739))};
    for (const Calibration& calibration : calibrations) {
        for (std::int64_t raw = -32768; raw <= 32767; raw += 7) {
            const double value = *Apply(calibration, {true, raw, 0});
            EXPECT_EQ(std::llround(Invert(calibration, value)), raw);
            EXPECT_EQ(ExactWholeSource(calibration.steps, value), raw);
        }
    }
    EXPECT_EQ(ExactWholeSource(kOver16384.steps, 0.1), std::nullopt);
    EXPECT_EQ(ExactWholeSource(kOver16384.steps, 0x1p60), std::nullopt);
}

// The same steps written as an expression, each step one product or quotient in its order.
TEST(Calibration, FoldSpellsTheStepsOut) {
    const auto text = [](const Calibration& calibration) {
        return FoldSteps(
            calibration.steps, std::string("v"),
            [](const std::string& v, double k) { return "(" + v + "*" + std::to_string(k) + ")"; },
            [](const std::string& v, double k) { return "(" + v + "/" + std::to_string(k) + ")"; });
    };
    EXPECT_EQ(text(kAltitude), "((v*20.000000)/1000.000000)");
    EXPECT_EQ(text(kAngularRate), "((v/32768.000000)*57.295800)");
    EXPECT_EQ(text(kAsRead), "v");
}

}  // namespace
}  // namespace orvanta::test
