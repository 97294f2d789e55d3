// JSON strings and numbers, and line protocol escapes, over tables of cases.
#include "outputs/export_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvanta {
namespace {

using namespace std::string_literals;

TEST(ExportText, JsonStringsAreValidUtf8WhateverTheBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"2026-12-13 01:15:02.250 rx", "\"2026-12-13 01:15:02.250 rx\""},
        {"quote \" backslash \\", "\"quote \\\" backslash \\\\\""},
        {"tab\tcr\rlf\n", "\"tab\\tcr\\rlf\\n\""},
        {"nul\0bell\x07"
         "del\x7f"s,
         "\"nul\\u0000bell\\u0007del\\u007f\""},
        {"\xe9t\xe9 \xff\x80", "\"\xc3\xa9t\xc3\xa9 \xc3\xbf\xc2\x80\""},
        {"", "\"\""},
    };
    for (const auto& [bytes, json] : cases) {
        SCOPED_TRACE(json);
        std::string out;
        AppendJsonString(out, bytes);
        EXPECT_EQ(out, json);
    }
}

// Each value must round-trip: written as JSON and read back with from_chars, it must equal the
// original and keep its sign. The line protocol float must be the same text as the JSON number.
TEST(ExportText, NumbersReadBackBitForBit) {
    const std::vector<double> values = {0.0,
                                        -0.0,
                                        1.0,
                                        0.1,
                                        -182.04444444444445,
                                        1e-300,
                                        3.4e38,
                                        4294967295.0,
                                        0.07390000000000001,
                                        std::numeric_limits<double>::denorm_min(),
                                        std::numeric_limits<double>::max()};
    for (const double value : values) {
        std::string json;
        AppendJsonNumber(json, value);
        double back = 0;
        std::from_chars(json.data(), json.data() + json.size(), back);
        // EXPECT_EQ on doubles treats -0.0 and 0.0 as equal, so the sign is checked separately.
        EXPECT_EQ(std::signbit(back), std::signbit(value)) << json;
        EXPECT_EQ(back, value) << json;
        std::string line;
        ASSERT_TRUE(AppendInfluxFloat(line, value));
        EXPECT_EQ(line, json);
    }
    // NaN and the infinities have no JSON number, so JSON gets null. Both line protocol writers
    // refuse them and append nothing.
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        std::string json;
        AppendJsonNumber(json, bad);
        EXPECT_EQ(json, "null");
        std::string line;
        EXPECT_FALSE(AppendInfluxFloat(line, bad));
        EXPECT_FALSE(AppendInfluxInteger(line, bad));
        EXPECT_EQ(line, "");
    }
}

TEST(ExportText, LineProtocolEscapes) {
    std::string out;
    // In a measurement, blanks and commas are escaped but = is kept as it is; in a key below, = is
    // escaped as well.
    AppendInfluxMeasurement(out, "Orvanta one,beacon=x");
    EXPECT_EQ(out, "Orvanta\\ one\\,beacon=x");
    out.clear();
    AppendInfluxKey(out, "DL1ABC /p,a=b");
    EXPECT_EQ(out, "DL1ABC\\ /p\\,a\\=b");
    out.clear();
    // In a string field, quotes and backslashes are escaped, and CR and LF each become a blank, as
    // the two trailing blanks in the expected text show.
    AppendInfluxString(out, "say \"hi\" \\ there\r\n");
    EXPECT_EQ(out, "\"say \\\"hi\\\" \\\\ there  \"");

    // Whole numbers get the i suffix; -9223372036854775808.0 is exactly the smallest 64-bit
    // integer and so still fits.
    const std::vector<std::pair<double, std::string>> integers = {
        {42, "42i"},
        {-7, "-7i"},
        {0, "0i"},
        {4294967295.0, "4294967295i"},
        {-9223372036854775808.0, "-9223372036854775808i"}};
    for (const auto& [value, text] : integers) {
        out.clear();
        EXPECT_TRUE(AppendInfluxInteger(out, value));
        EXPECT_EQ(out, text);
    }
    // 0.5 is not whole, 9223372036854775808.0 is 2^63 (one past the largest 64-bit integer) and
    // 1e300 is far beyond it, so all three are refused and nothing is appended.
    for (const double notWhole : {0.5, 9223372036854775808.0, 1e300}) {
        out.clear();
        EXPECT_FALSE(AppendInfluxInteger(out, notWhole)) << notWhole;
        EXPECT_EQ(out, "");
    }
}

}  // namespace
}  // namespace orvanta
