#include "sources/capture_log/length_line.h"

#include <charconv>
#include <limits>
#include <system_error>

#include "core/value_format.h"

namespace orvanta {

namespace {

std::optional<std::int16_t> InSixteenBits(double value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int16_t>(value);
}

// The number of a length line as the receiving chain prints it: one to four digits at
// character 14 that end the line (a CR allowed), which the general parse below reads alike.
std::optional<std::int16_t> CommonLength(std::string_view line) {
    std::size_t size = line.size();
    if (size > 14 && line[size - 1] == '\r') {
        --size;
    }
    if (size < 14 || size > 17) {
        return std::nullopt;
    }
    int value = 0;
    for (std::size_t i = 13; i < size; ++i) {
        const int digit = line[i] - '0';
        if (digit < 0 || digit > 9) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

std::optional<std::int16_t> ParseLengthLine(std::string_view line) {
    if (const std::optional<std::int16_t> common = CommonLength(line)) {
        return common;
    }
    if (line.size() < 14) {
        return 0;
    }
    const std::string_view rest = line.substr(13);
    std::size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    const std::size_t start = i;
    std::size_t digits = 0;
    std::int32_t integer = 0;  // the digits so far, while there are at most nine
    while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
        if (digits < 9) {
            integer = integer * 10 + (rest[i] - '0');
        }
        ++i;
        ++digits;
    }
    if (digits > 0 && digits <= 9 && (i == rest.size() || rest[i] != '.')) {
        // A whole number, as the receiving chain prints it: exact without a conversion.
        return InSixteenBits(negative ? -integer : integer);
    }
    if (i < rest.size() && rest[i] == '.') {
        ++i;
        while (i < rest.size() && rest[i] >= '0' && rest[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    double value = 0;
    if (digits > 0) {
        const auto [ptr, ec] =
            std::from_chars(rest.data() + start, rest.data() + i, value, std::chars_format::fixed);
        if (ec == std::errc::result_out_of_range) {
            // Too large for a double: far outside 16 bits, so the old length stays. Too small
            // (no digit but 0 before the fraction, e.g. 0.000...1): the number rounds to 0.
            const std::string_view whole = rest.substr(start, i - start);
            if (whole.substr(0, whole.find('.')).find_first_not_of('0') != std::string_view::npos) {
                return std::nullopt;
            }
            value = 0;
        } else if (ec != std::errc{}) {
            value = 0;
        }
    }
    if (negative) {
        value = -value;
    }
    return InSixteenBits(RoundHalfEven(value));
}

}  // namespace orvanta
