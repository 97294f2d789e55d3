/*
 * Turns a record value into text in one of the display formats, written into a caller's buffer of
 * kMaxValueTextLength bytes. FormatValueTo picks a helper by format, and FormatValue and
 * AppendValue wrap it with a stack buffer. PlainExponent builds its text from scientific output.
 * The decimal forms end alike: a minus sign before an all-zero text is dropped, then the point
 * becomes the chosen separator.
 */
#include "core/value_format.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace orvanta {

double RoundHalfEven(double value) {
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) {
        return floor + 1;
    }
    if (diff < 0.5) {
        return floor;
    }
    return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

namespace {

std::size_t NotFinite(char* out, double value) {
    // NaN is tested first, so the sign test only has to tell the two infinities apart; no
    // terminator is written.
    const char* text = std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
}

// Drops a minus sign from a text that holds no digit other than 0.
std::size_t DropNegativeZero(char* out, std::size_t n) {
    if (n == 0 || out[0] != '-') {
        return n;
    }
    // Digits after an exponent mark do not count, so the scan stops there.
    for (std::size_t i = 1; i < n; ++i) {
        const char c = out[i];
        if (c >= '1' && c <= '9') {
            return n;
        }
        if (c == 'e' || c == 'E') {
            break;
        }
    }
    // Shifts the text left over the sign, so Fixed2 of -0.004, "-0.00", becomes "0.00".
    std::memmove(out, out + 1, n - 1);
    return n - 1;
}

void SetSeparator(char* out, std::size_t n, char separator) {
    if (separator == '.') {
        return;
    }
    // Only the first point is replaced.
    if (char* dot = static_cast<char*>(std::memchr(out, '.', n))) {
        *dot = separator;
    }
}

std::size_t Plain(char* out, double value, char separator) {
    if (!std::isfinite(value)) {
        return NotFinite(out, value);
    }
    // Both signs of zero come out as a bare "0".
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    // As printf "%.15G": 15 significant digits, trailing zeros dropped, exponent form
    // below 1E-4 and from 1E+15.
    auto [end, ec] =
        std::to_chars(out, out + kMaxValueTextLength, value, std::chars_format::general, 15);
    // A failed conversion gives length 0, so the value shows as empty text.
    std::size_t n = ec == std::errc{} ? static_cast<std::size_t>(end - out) : 0;
    // to_chars writes a lowercase e, which is raised so that 1e+15 reads 1E+15.
    if (char* e = static_cast<char*>(std::memchr(out, 'e', n))) {
        *e = 'E';
    }
    n = DropNegativeZero(out, n);
    SetSeparator(out, n, separator);
    return n;
}

std::size_t Fixed(char* out, double value, int decimals, char separator) {
    if (!std::isfinite(value)) {
        return NotFinite(out, value);
    }
    auto [end, ec] =
        std::to_chars(out, out + kMaxValueTextLength, value, std::chars_format::fixed, decimals);
    std::size_t n = ec == std::errc{} ? static_cast<std::size_t>(end - out) : 0;
    n = DropNegativeZero(out, n);
    SetSeparator(out, n, separator);
    return n;
}

std::size_t Hex(char* out, double value, bool prefixed, char separator) {
    // The rounded value must fit a signed 32-bit integer, or the value falls back to Plain text;
    // NaN fails both comparisons and falls back too. The separator matters only in that fallback.
    const double rounded = std::isfinite(value) ? RoundHalfEven(value) : value;
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
        return Plain(out, value, separator);
    }
    // A negative value shows its two's-complement bits: -1 gives FFFFFFFF.
    auto bits = static_cast<std::uint32_t>(static_cast<std::int32_t>(rounded));
    std::size_t n = 0;
    if (prefixed) {
        out[n++] = '0';
        out[n++] = 'x';
    }
    char digits[8];
    int count = 0;
    // The do-while writes at least one digit, so 0 gives "0". Digits come out lowest nibble first
    // and are reversed below. Eight nibbles cover 32 bits.
    do {
        digits[count++] = "0123456789ABCDEF"[bits & 15U];
        bits >>= 4U;
    } while (bits != 0);
    while (count > 0) {
        out[n++] = digits[--count];
    }
    return n;
}

std::size_t Copy(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    std::memcpy(out, text, n);
    return n;
}

}  // namespace

std::size_t FormatValueTo(char* out, double value, DisplayFormat format, char decimalSeparator) {
    switch (format) {
        case DisplayFormat::Plain:
            return Plain(out, value, decimalSeparator);
        case DisplayFormat::Fixed2:
            return Fixed(out, value, 2, decimalSeparator);
        case DisplayFormat::Fixed3:
            return Fixed(out, value, 3, decimalSeparator);
        case DisplayFormat::Hex:
            return Hex(out, value, false, decimalSeparator);
        case DisplayFormat::HexPrefixed:
            return Hex(out, value, true, decimalSeparator);
        case DisplayFormat::TrueFalse:
            // Any nonzero value, NaN included, reads True.
            return Copy(out, value != 0 ? "True" : "False");
    }
    // Reached only for a value outside the enumeration; nothing is written.
    return 0;
}

std::string FormatValue(double value, DisplayFormat format, char decimalSeparator) {
    std::string out;
    AppendValue(out, value, format, decimalSeparator);
    return out;
}

void AppendValue(std::string& out, double value, DisplayFormat format, char decimalSeparator) {
    char buffer[kMaxValueTextLength];
    const std::size_t n = FormatValueTo(buffer, value, format, decimalSeparator);
    out.append(buffer, n);
}

std::string PlainExponent(double value, char decimalSeparator) {
    char buffer[kMaxValueTextLength];
    if (!std::isfinite(value)) {
        return {buffer, NotFinite(buffer, value)};
    }
    // Fourteen digits after the point make 15 significant digits. -0.0 gives
    // "-0.00000000000000e+00", which is trimmed to "-0" and then loses its sign below, giving
    // "0E+00".
    auto [end, ec] = std::to_chars(buffer, buffer + kMaxValueTextLength, value,
                                   std::chars_format::scientific, 14);
    // A failed conversion gives an empty string.
    if (ec != std::errc{}) {
        return {};
    }
    std::string text(buffer, end);
    const std::size_t e = text.find('e');
    std::string mantissa = text.substr(0, e);
    if (mantissa.find('.') != std::string::npos) {
        // Zeros are cut and then a bare point: "1.50000000000000e-07" becomes 1.5E-07. The
        // exponent keeps its sign and at least two digits as to_chars writes them.
        while (mantissa.back() == '0') {
            mantissa.pop_back();
        }
        if (mantissa.back() == '.') {
            mantissa.pop_back();
        }
    }
    std::string out = mantissa + "E" + text.substr(e + 1);
    out.resize(DropNegativeZero(out.data(), out.size()));
    SetSeparator(out.data(), out.size(), decimalSeparator);
    return out;
}

}  // namespace orvanta
