/*
 * Builds the escaped text pieces of JSON and InfluxDB line protocol, each appended to the caller's
 * string. Numbers go through std::to_chars, which gives the shortest text that reads back as the
 * same double. Non-finite values become null in JSON and are refused in line protocol. The
 * measurement, key and string escapes of line protocol share AppendEscaped and differ only in the
 * set of characters they escape.
 */
#include "outputs/export_text.h"

#include <charconv>
#include <cmath>

namespace orvanta {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendShortest(std::string& out, double value) {
    char text[32];
    // If to_chars fails, `end` is replaced by `text`, so nothing is appended.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    out.append(text, ec == std::errc{} ? end : text);
}

// Line ends become blanks (and are escaped as blanks are). A backslash that would escape what
// follows it (a special character, or the separator after the text) is escaped itself; any
// other backslash stays as it is, which every reader takes literally.
void AppendEscaped(std::string& out, std::string_view text, std::string_view special) {
    const auto plain = [](char c) { return c == '\n' || c == '\r' ? ' ' : c; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = plain(text[i]);
        // Trace with ",= ": "a\b" stays as it is, "a\" becomes "a\\", and "a\,b" becomes "a\\\,b"
        // (the backslash escaped because a comma follows, then the comma escaped).
        const bool escape =
            special.find(c) != std::string_view::npos ||
            (c == '\\' &&
             (i + 1 == text.size() || special.find(plain(text[i + 1])) != std::string_view::npos));
        if (escape) {
            out.push_back('\\');
        }
        out.push_back(c);
    }
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view bytes) {
    out.push_back('"');
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '"' || byte == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (byte < 0x20 || byte == 0x7F) {
            switch (byte) {
                case '\n':
                    out.append("\\n");
                    break;
                case '\r':
                    out.append("\\r");
                    break;
                case '\t':
                    out.append("\\t");
                    break;
                default:
                    out.append("\\u00");
                    out.push_back(kHex[byte >> 4]);
                    out.push_back(kHex[byte & 15]);
            }
        } else if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    out.push_back('"');
}

void AppendJsonNumber(std::string& out, double value) {
    if (!std::isfinite(value)) {
        out.append("null");
        return;
    }
    AppendShortest(out, value);
}

void AppendInfluxMeasurement(std::string& out, std::string_view name) {
    AppendEscaped(out, name, ", ");
}

void AppendInfluxKey(std::string& out, std::string_view key) {
    AppendEscaped(out, key, ",= ");
}

void AppendInfluxString(std::string& out, std::string_view value) {
    out.push_back('"');
    // Because the backslash is itself in the special set here, every backslash is escaped. A blank
    // is not in the set and stays bare.
    AppendEscaped(out, value, "\"\\");
    out.push_back('"');
}

bool AppendInfluxFloat(std::string& out, double value) {
    if (!std::isfinite(value)) {
        return false;
    }
    AppendShortest(out, value);
    return true;
}

bool AppendInfluxInteger(std::string& out, double value) {
    // 2^63 is the first double beyond the signed 64-bit range.
    if (!std::isfinite(value) || value != std::trunc(value) || value < -9223372036854775808.0 ||
        value >= 9223372036854775808.0) {
        return false;
    }
    // The checks above make the cast defined. For example, 42.0 gives "42i", while 1.5 and 2^63
    // return false with nothing appended.
    out.append(std::to_string(static_cast<std::int64_t>(value))).push_back('i');
    return true;
}

}  // namespace orvanta
