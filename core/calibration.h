// Calibrations: how a raw number read from a frame becomes an engineering value, as a short
// list of steps applied in their order (the order decides the last bits of a double). This
// file holds the one arithmetic of those steps, forwards (decoding) and backwards (making
// frames, finding the whole number a value came from), and the calibrations that more than
// one program uses. What a program's fields are stays in its profile.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

namespace orvanta {

// One step of a calibration.
//   Times:     value x k; an exact whole-number product while the value is whole (every read
//              but a float starts whole), else a double product
//   TimesReal: value x k in double precision
//   Over:      value / k in double precision
struct Step {
    enum class Op : std::uint8_t { None, Times, TimesReal, Over };
    Op op = Op::None;
    double k = 0;
};

constexpr Step Times(std::int32_t k) {
    return {Step::Op::Times, static_cast<double>(k)};
}
constexpr Step TimesReal(double k) {
    return {Step::Op::TimesReal, k};
}
constexpr Step Over(double k) {
    return {Step::Op::Over, k};
}

// The conversion of a raw number: at most two steps, applied left to right.
struct Calibration {
    std::array<Step, 2> steps{};
};

constexpr Calibration Calibrate(Step first = {}, Step second = {}) {
    return {{first, second}};
}

// The shared vocabulary: calibrations of more than one program.
inline constexpr Calibration kAsRead{};
// Angular rate in degrees per second from a signed 16-bit word of full scale 1 radian.
inline constexpr Calibration kAngularRate = Calibrate(Over(32768), TimesReal(57.2958));
// Unit vectors and quaternions in 2.14 fixed point.
inline constexpr Calibration kOver16384 = Calibrate(Over(16384));
// Longitude and latitude in 1/180 and 1/360 of a degree.
inline constexpr Calibration kOver180 = Calibrate(Over(180));
inline constexpr Calibration kOver360 = Calibrate(Over(360));
// Altitude in kilometres from a count of 20 m.
inline constexpr Calibration kAltitude = Calibrate(Times(20), Over(1000));

// The steps carried out on any kind of value (a double, the text of an expression): each
// step, in order, as `times(value, k)` or `over(value, k)`. The one place that says which
// step multiplies and which divides.
template <typename Value, typename TimesFn, typename OverFn>
constexpr Value FoldSteps(std::span<const Step> steps, Value value, TimesFn times, OverFn over) {
    for (const Step& step : steps) {
        if (step.op == Step::Op::Over) {
            value = over(value, step.k);
        } else if (step.op != Step::Op::None) {
            value = times(value, step.k);
        }
    }
    return value;
}

// A value on its way through the steps: whole while only whole-number products ran.
struct CalibratedNumber {
    bool whole = true;
    std::int64_t integer = 0;
    double real = 0;

    constexpr double AsDouble() const { return whole ? static_cast<double>(integer) : real; }
};

// The bounds a whole-number product must stay within; a product beyond them leaves the value
// empty.
struct WholeBounds {
    std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t high = std::numeric_limits<std::int64_t>::max();
};

// The calibration applied to `value`, as the decoder applies it; empty when a whole-number
// product leaves `bounds`.
constexpr std::optional<double> Apply(const Calibration& calibration, CalibratedNumber value,
                                      WholeBounds bounds = {}) {
    for (const Step& step : calibration.steps) {
        switch (step.op) {
            case Step::Op::None:
                break;
            case Step::Op::Times:
                if (value.whole) {
                    value.integer *= static_cast<std::int64_t>(step.k);
                    if (value.integer < bounds.low || value.integer > bounds.high) {
                        return std::nullopt;
                    }
                } else {
                    value.real *= step.k;
                }
                break;
            case Step::Op::TimesReal:
                value = CalibratedNumber{false, 0, value.AsDouble() * step.k};
                break;
            case Step::Op::Over:
                value = CalibratedNumber{false, 0, value.AsDouble() / step.k};
                break;
        }
    }
    return value.AsDouble();
}

// The steps applied in double precision throughout (as SQL computes them).
inline double ApplyInDouble(std::span<const Step> steps, double value) {
    return FoldSteps(
        steps, value, [](double v, double k) { return v * k; },
        [](double v, double k) { return v / k; });
}

// The steps undone from the last, in double precision: the raw number (before any rounding)
// that the steps turn into about `value`.
inline double InvertSteps(std::span<const Step> steps, double value) {
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->op == Step::Op::Over) {
            value *= step->k;
        } else if (step->op != Step::Op::None) {
            value /= step->k;
        }
    }
    return value;
}

inline double Invert(const Calibration& calibration, double value) {
    return InvertSteps(calibration.steps, value);
}

// The whole number that `steps` turn into exactly `value` (the same bits) in double
// precision, if there is one below 2^52.
inline std::optional<std::int64_t> ExactWholeSource(std::span<const Step> steps, double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double guess = InvertSteps(steps, value);
    if (!(std::abs(guess) < 0x1p52)) {
        return std::nullopt;
    }
    const std::int64_t near = std::llround(guess);
    for (const std::int64_t number : {near, near - 1, near + 1}) {
        if (std::bit_cast<std::uint64_t>(ApplyInDouble(steps, static_cast<double>(number))) ==
            std::bit_cast<std::uint64_t>(value)) {
            return number;
        }
    }
    return std::nullopt;
}

}  // namespace orvanta
