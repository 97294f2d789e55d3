// The small pieces of text the exports for other tools are made of: JSON strings and numbers,
// and the escaped names and values of InfluxDB line protocol.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvanta {

// A JSON string of `bytes`: every byte is the character of that code point (Latin-1), so any
// byte of a capture log gives valid UTF-8; quotes, backslashes and control characters are
// escaped.
void AppendJsonString(std::string& out, std::string_view bytes);
// The shortest text that reads back as the same double; null for NaN and infinities.
void AppendJsonNumber(std::string& out, double value);

// Line protocol escapes: measurement names escape commas and blanks; tag keys, tag values and
// field keys escape commas, equals signs and blanks, and a backslash at their end or before
// one of these; string field values are quoted with their quotes and backslashes escaped.
// Line ends cannot be escaped and become (escaped) blanks.
void AppendInfluxMeasurement(std::string& out, std::string_view name);
void AppendInfluxKey(std::string& out, std::string_view key);
void AppendInfluxString(std::string& out, std::string_view value);
// A float field value with full precision; false (nothing written) for NaN and infinities,
// which line protocol cannot hold.
bool AppendInfluxFloat(std::string& out, double value);
// An integer field value ("42i"); false for values that are not whole or beyond 64 bits.
bool AppendInfluxInteger(std::string& out, double value);

}  // namespace orvanta
