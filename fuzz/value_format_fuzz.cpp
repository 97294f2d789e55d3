// Every text format of arbitrary doubles, with "." and "," as the decimal separator. Plain
// text reads back as the same number to 15 significant digits, Fixed2 and Fixed3 never use
// exponent form and read back within half their last digit, Hex is the 32-bit two's
// complement of the value rounded half to even (Plain text outside that range), and no text
// of a zero result carries a minus sign.
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "core/value_format.h"

namespace {

using orvanta::DisplayFormat;
using orvanta::FormatValue;

[[noreturn]] void Fail(const char* what, double value, const std::string& text) {
    std::fprintf(stderr, "fuzz check failed: %s: value %a, text \"%s\"\n", what, value,
                 text.c_str());
    std::abort();
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class ReadOutcome { Number, OutOfRange, NotANumber };

// The number a text stands for, read with "." in place of the separator.
ReadOutcome ReadBack(std::string text, char separator, double& value) {
    for (char& c : text) {
        if (c == separator) {
            c = '.';
        }
    }
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (ptr != end) {
        return ReadOutcome::NotANumber;
    }
    return ec == std::errc{} ? ReadOutcome::Number : ReadOutcome::OutOfRange;
}

// A minus sign only in front of a digit other than 0 before any exponent.
void ExpectNoNegativeZero(double value, const std::string& text) {
    if (text.empty() || text[0] != '-') {
        return;
    }
    for (const char c : text) {
        if (c == 'E') {
            break;
        }
        if (c >= '1' && c <= '9') {
            return;
        }
    }
    Fail("a zero result carries a minus sign", value, text);
}

void ExpectNotFiniteText(double value, const std::string& text) {
    const char* expected = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    if (text != expected) {
        Fail("text of a value that is not finite", value, text);
    }
}

void CheckPlain(double value, char separator) {
    const std::string text = FormatValue(value, DisplayFormat::Plain, separator);
    if (!std::isfinite(value)) {
        ExpectNotFiniteText(value, text);
        return;
    }
    // [-]digits[<sep>digits][E(+|-)dd[d]], no trailing zero after the separator.
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    if (i == intStart) {
        Fail("Plain text without a leading digit", value, text);
    }
    if (i < text.size() && text[i] == separator) {
        const std::size_t fracStart = ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        if (i == fracStart || text[i - 1] == '0') {
            Fail("Plain text with an empty or zero-ended fraction", value, text);
        }
    }
    bool exponent = false;
    if (i < text.size() && text[i] == 'E') {
        exponent = true;
        ++i;
        if (i == text.size() || (text[i] != '+' && text[i] != '-')) {
            Fail("Plain exponent without its sign", value, text);
        }
        const std::size_t expStart = ++i;
        while (i < text.size() && IsDigit(text[i])) {
            ++i;
        }
        if (i - expStart < 2) {
            Fail("Plain exponent of fewer than two digits", value, text);
        }
    }
    if (i != text.size()) {
        Fail("Plain text of another shape", value, text);
    }
    ExpectNoNegativeZero(value, text);
    if (value == 0 && text != "0") {
        Fail("Plain text of zero", value, text);
    }

    double back = 0;
    const ReadOutcome outcome = ReadBack(text, separator, back);
    if (outcome == ReadOutcome::NotANumber) {
        Fail("Plain text does not read back", value, text);
    }
    if (outcome == ReadOutcome::OutOfRange) {
        // 15 digits of a value within 5E-15 of the largest double round beyond it, and a
        // subnormal may read back as out of range; nothing else may.
        const double magnitude = std::fabs(value);
        if (magnitude < std::numeric_limits<double>::min() || magnitude > 1.7976931348623e308) {
            return;
        }
        Fail("Plain text reads back out of range", value, text);
    }
    const double magnitude = std::fabs(value);
    const double allowed = magnitude * 5e-15 + magnitude * std::ldexp(1.0, -51) +
                           std::numeric_limits<double>::denorm_min();
    if (!(std::fabs(back - value) <= allowed)) {
        Fail("Plain text reads back as another number", value, text);
    }
    if (FormatValue(back, DisplayFormat::Plain, separator) != text) {
        Fail("Plain text of the read-back number differs", value, text);
    }
    const double shown = std::fabs(back);
    const bool wide = shown != 0 && (shown < 1e-4 || shown >= 1e15);
    if (exponent != wide) {
        Fail("Plain exponent form outside 1E-4 to 1E+15", value, text);
    }
}

void CheckFixed(double value, char separator, DisplayFormat format, int decimals) {
    const std::string text = FormatValue(value, format, separator);
    if (!std::isfinite(value)) {
        ExpectNotFiniteText(value, text);
        return;
    }
    // [-]digits<sep>dd or ddd, nothing else: never an exponent.
    std::size_t i = text[0] == '-' ? 1 : 0;
    const std::size_t intStart = i;
    while (i < text.size() && IsDigit(text[i])) {
        ++i;
    }
    if (i == intStart || i + 1 + static_cast<std::size_t>(decimals) != text.size() ||
        text[i] != separator) {
        Fail("Fixed text of another shape", value, text);
    }
    for (std::size_t j = i + 1; j < text.size(); ++j) {
        if (!IsDigit(text[j])) {
            Fail("Fixed text of another shape", value, text);
        }
    }
    ExpectNoNegativeZero(value, text);
    double back = 0;
    if (ReadBack(text, separator, back) != ReadOutcome::Number) {
        Fail("Fixed text does not read back", value, text);
    }
    const double half = decimals == 2 ? 0.005 : 0.0005;
    const double allowed = half * (1 + 1e-9) + std::fabs(value) * std::ldexp(1.0, -51);
    if (!(std::fabs(back - value) <= allowed)) {
        Fail("Fixed text reads back as another number", value, text);
    }
}

void CheckHex(double value, char separator) {
    const std::string text = FormatValue(value, DisplayFormat::Hex, separator);
    const std::string prefixed = FormatValue(value, DisplayFormat::HexPrefixed, separator);
    const double rounded = std::isfinite(value) ? std::nearbyint(value) : value;  // half to even
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        const std::string plain = FormatValue(value, DisplayFormat::Plain, separator);
        if (text != plain || prefixed != plain) {
            Fail("Hex of a value outside 32 bits is not its Plain text", value, text);
        }
        return;
    }
    if (prefixed != "0x" + text) {
        Fail("HexPrefixed is not 0x and the Hex text", value, prefixed);
    }
    if (text.empty() || text.size() > 8 || (text.size() > 1 && text[0] == '0')) {
        Fail("Hex text of another shape", value, text);
    }
    std::uint32_t back = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), back, 16);
    if (ec != std::errc{} || ptr != text.data() + text.size()) {
        Fail("Hex text does not read back", value, text);
    }
    for (const char c : text) {
        if (c >= 'a' && c <= 'f') {
            Fail("Hex text in lower case", value, text);
        }
    }
    const auto expected = static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
    if (back != expected) {
        Fail("Hex text of another number", value, text);
    }
    if (orvanta::RoundHalfEven(value) != rounded) {
        Fail("RoundHalfEven differs from rounding half to even", value, text);
    }
}

void Check(double value) {
    // Exactly kMaxValueTextLength bytes on the heap, so a longer text is an overflow.
    const std::unique_ptr<char[]> buffer(new char[orvanta::kMaxValueTextLength]);
    constexpr DisplayFormat kFormats[] = {DisplayFormat::Plain,       DisplayFormat::Fixed2,
                                          DisplayFormat::Fixed3,      DisplayFormat::Hex,
                                          DisplayFormat::HexPrefixed, DisplayFormat::TrueFalse};
    for (const char separator : {'.', ','}) {
        for (const DisplayFormat format : kFormats) {
            const std::size_t n = orvanta::FormatValueTo(buffer.get(), value, format, separator);
            const std::string text = FormatValue(value, format, separator);
            if (n == 0 || std::string_view(buffer.get(), n) != text) {
                Fail("FormatValueTo and FormatValue differ", value, text);
            }
            const char other = separator == '.' ? ',' : '.';
            if (text.find(other) != std::string::npos) {
                Fail("the other decimal separator in a text", value, text);
            }
        }
        CheckPlain(value, separator);
        CheckFixed(value, separator, DisplayFormat::Fixed2, 2);
        CheckFixed(value, separator, DisplayFormat::Fixed3, 3);
        CheckHex(value, separator);
        const std::string truth = FormatValue(value, DisplayFormat::TrueFalse, separator);
        if (truth != (value != 0 ? "True" : "False")) {
            Fail("TrueFalse text", value, truth);
        }
    }
}

// Nine bytes make a value: a mode byte, then eight bytes read as the bits of a double, as a
// whole number over a power of ten (decimal fractions such as 1.005), as a whole number over a
// power of two (halfway cases), or as the bits of a float (the orbit frames' values).
double NextValue(const std::uint8_t* data, std::size_t left) {
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, data + 1, left > 9 ? 8 : left - 1);
    const std::uint8_t mode = data[0];
    switch (mode & 3U) {
        case 0: {
            double value = 0;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
        case 1: {
            std::int64_t whole = 0;
            std::memcpy(&whole, bytes, sizeof whole);
            return static_cast<double>(whole) / std::pow(10.0, (mode >> 2U) % 20U);
        }
        case 2: {
            std::int32_t whole = 0;
            std::memcpy(&whole, bytes, sizeof whole);
            return std::ldexp(static_cast<double>(whole), -static_cast<int>((mode >> 2U) % 12U));
        }
        default: {
            float value = 0;
            std::memcpy(&value, bytes, sizeof value);
            return value;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 9) {
        Check(NextValue(data + at, size - at));
    }
    return 0;
}
