/*
 * Undoes a calibration's steps and finds the whole raw number that a calibrated double came from.
 * Each candidate is checked by running the steps forwards again and comparing bit patterns.
 */
#include "core/calibration.h"

#include <bit>
#include <cmath>
#include <ranges>

namespace orvanta {

double InvertSteps(std::span<const Step> steps, double value) {
    // Runs from the last step back to the first: Over is undone by multiplying, and Times or
    // TimesReal by dividing.
    for (const Step& step : std::views::reverse(steps)) {
        switch (step.op) {
            case Step::Op::None:
                break;
            case Step::Op::Times:
            case Step::Op::TimesReal:
                value /= step.k;
                break;
            case Step::Op::Over:
                value *= step.k;
                break;
        }
    }
    return value;
}

std::optional<std::int64_t> ExactWholeSource(std::span<const Step> steps, double value) {
    if (!std::isfinite(value)) {
        return std::nullopt;
    }
    const double guess = InvertSteps(steps, value);
    // Written negated so that a NaN guess is rejected as well.
    if (!(std::abs(guess) < 0x1p52)) {
        return std::nullopt;
    }
    const std::int64_t near = std::llround(guess);
    // The rounded inverse can land one off, so both neighbours of the nearest whole number are
    // tried too.
    for (const std::int64_t number : {near, near - 1, near + 1}) {
        // In double precision throughout, as a view computes it.
        const std::optional<double> back =
            ApplySteps(steps, CalibratedNumber{false, 0, static_cast<double>(number)});
        if (std::bit_cast<std::uint64_t>(*back) == std::bit_cast<std::uint64_t>(value)) {
            return number;
        }
    }
    return std::nullopt;
}

}  // namespace orvanta
