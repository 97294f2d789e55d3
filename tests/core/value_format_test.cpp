// The six text formats of a record value, with "." and "," as decimal separator.
#include "core/value_format.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvanta {
namespace {

// Non-finite inputs for the tables below. Plain and Fixed write them as "inf", "-inf" or "nan",
// and a NaN never carries a sign. Hex and HexPrefixed fall back to that same Plain text.
constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using F = DisplayFormat;

// Gives the readable format name used in the failure trace. Any value that the switch does not
// name leaves it and returns "?".
const char* Name(DisplayFormat f) {
    switch (f) {
        case F::Plain:
            return "Plain";
        case F::Fixed2:
            return "Fixed2";
        case F::Fixed3:
            return "Fixed3";
        case F::Hex:
            return "Hex";
        case F::HexPrefixed:
            return "HexPrefixed";
        case F::TrueFalse:
            return "TrueFalse";
    }
    return "?";
}

// One row of a table. `separator` is the decimal mark passed to the formatter, either '.' or ','.
// `source` is a note that appears only in the failure trace, so that rows with similar values can
// be told apart.
struct FormatCase {
    double value;
    DisplayFormat format;
    char separator;
    std::string expected;
    const char* source;
};

// Every entry point must give the same text: FormatValue, FormatValueTo and AppendValue.
void ExpectFormats(const FormatCase& c) {
    // std::to_string prints six decimals. So 1e-5 shows as "0.000010" and 1e-324 as "0.000000",
    // and only `source` names the failing row for such small values.
    SCOPED_TRACE(std::string(Name(c.format)) + " of " + std::to_string(c.value) + " sep '" +
                 c.separator + "': " + c.source);
    EXPECT_EQ(FormatValue(c.value, c.format, c.separator), c.expected);
    // FormatValueTo returns the number of chars it wrote. The text is read back through that
    // length, so a terminating NUL is neither needed nor checked.
    char buffer[kMaxValueTextLength];
    const std::size_t n = FormatValueTo(buffer, c.value, c.format, c.separator);
    EXPECT_EQ(std::string(buffer, n), c.expected);
    // The non-empty prefix checks that AppendValue adds to the end of the string instead of
    // replacing what is already there.
    std::string appended = "x;";
    AppendValue(appended, c.value, c.format, c.separator);
    EXPECT_EQ(appended, "x;" + c.expected);
}

TEST(FormatValue, PlainTable) {
    // Plain follows %.15G. For example, 0.1 + 0.2 is 0.30000000000000004, which rounds to
    // 0.300000000000000, and trailing zeros are dropped to give "0.3". Exponent form starts at
    // exponents >= 15 or < -4. Unlike printf, -0.0 gives "0" and NaN is lower case.
    const std::vector<FormatCase> cases = {
        {80, F::Plain, '.', "80", "whole number"},
        {-7, F::Plain, '.', "-7", "negative whole number"},
        {-0.5, F::Plain, '.', "-0.5", "0 before the separator below 1"},
        {0.1 + 0.2, F::Plain, '.', "0.3", "15 significant digits hide the binary error"},
        {123.5, F::Plain, '.', "123.5", "trailing zeros dropped"},
        {1.0 / 3.0, F::Plain, '.', "0.333333333333333", "15 significant digits"},
        {100 * 0.0739, F::Plain, '.', "7.39", "product with a representation error"},
        {1e15 - 1, F::Plain, '.', "999999999999999", "largest value without exponent"},
        {1e15, F::Plain, '.', "1E+15", "%.15G switches to exponent form at 1E+15"},
        {2.5e20, F::Plain, '.', "2.5E+20", "mantissa by the same rules"},
        {-2.5e20, F::Plain, '.', "-2.5E+20", "negative exponent form"},
        {1e100, F::Plain, '.', "1E+100", "three exponent digits"},
        {123456789012345678.0, F::Plain, '.', "1.23456789012346E+17", "rounded mantissa"},
        {0.0001, F::Plain, '.', "0.0001", "%.15G keeps 1E-4 in plain form"},
        {0.00012345, F::Plain, '.', "0.00012345", "above 1E-4"},
        {1e-5, F::Plain, '.', "1E-05", "%.15G: exponent form below 1E-4, two exponent digits"},
        {-1.5e-7, F::Plain, '.', "-1.5E-07", "small negative value"},
        {DBL_MAX, F::Plain, '.', "1.79769313486232E+308", "largest double"},
        {4.9406564584124654e-324, F::Plain, '.', "4.94065645841247E-324", "smallest denormal"},
        {0.0, F::Plain, '.', "0", "zero"},
        {-0.0, F::Plain, '.', "0", "a negated zero carries no sign"},
        {kNaN, F::Plain, '.', "nan", "not finite: lower case"},
        {-kNaN, F::Plain, '.', "nan", "no sign on nan"},
        {kInf, F::Plain, '.', "inf", "not finite"},
        {-kInf, F::Plain, '.', "-inf", "not finite"},
        {2.5, F::Plain, ',', "2,5", "decimal comma"},
        {-0.25, F::Plain, ',', "-0,25", "decimal comma, negative"},
        {2.5e20, F::Plain, ',', "2,5E+20", "decimal comma in the mantissa"},
        {1e-5, F::Plain, ',', "1E-05", "no separator to replace"},
        {1234567.0, F::Plain, ',', "1234567", "no thousands separator"},
    };
    // Each row goes through all three entry points with its own trace, so a failure names the
    // format, the value, the separator and the note.
    for (const FormatCase& c : cases) {
        ExpectFormats(c);
    }
}

// The exponent form for any magnitude: the same text as Plain where Plain uses it.
TEST(FormatValue, PlainExponentForAnyMagnitude) {
    // PlainExponent always writes exponent form, even where Plain would not. Zero becomes "0E+00",
    // and -0.0 also loses its sign here. The 9.9999999999999999e20 literal rounds to 15 digits as
    // 1E+21.
    const struct {
        double value;
        char separator;
        const char* text;
    } cases[] = {
        {3.4e38, '.', "3.4E+38"},
        {-3.40282346638529e38, '.', "-3.40282346638529E+38"},
        {123456789012345.0, '.', "1.23456789012345E+14"},
        {1.5e-7, '.', "1.5E-07"},
        {0.000123456789, '.', "1.23456789E-04"},
        {-0.0, '.', "0E+00"},
        {9.9999999999999999e20, '.', "1E+21"},
        {2.5e20, ',', "2,5E+20"},
        {kInf, '.', "inf"},
        {kNaN, '.', "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlainExponent(c.value, c.separator), c.text) << c.value;
    }
    // For magnitudes where Plain itself switches to exponent form, both calls must give identical
    // text. Each call here passes only a value and relies on the default separator of both
    // functions.
    for (const double value : {1e15, -2.5e20, 1.23456789012346e17, DBL_MAX, 1e-5, -1.5e-7}) {
        EXPECT_EQ(PlainExponent(value), FormatValue(value, F::Plain)) << value;
    }
}

// Fixed2 and Fixed3 round the exact binary value as printf %.2f and %.3f do, so 2.675 gives 2.67.
// They never use exponent form. Unlike printf, a negative value that rounds to zero loses its
// minus sign, so -0.004 gives "0.00".
TEST(FormatValue, FixedTable) {
    const std::vector<FormatCase> cases = {
        {3, F::Fixed2, '.', "3.00", "two decimals always"},
        {123.456, F::Fixed2, '.', "123.46", "rounded to two decimals"},
        {0.004, F::Fixed2, '.', "0.00", "rounds to zero"},
        {-7.389, F::Fixed2, '.', "-7.39", "negative"},
        {0, F::Fixed2, '.', "0.00", "zero"},
        {1e6, F::Fixed2, '.', "1000000.00", "no thousands separator"},
        {1e20, F::Fixed2, '.', "100000000000000000000.00", "never exponent form"},
        {2.675, F::Fixed2, '.', "2.67", "binary value is 2.67499999..., as printf %.2f"},
        {1.005, F::Fixed2, '.', "1.00", "binary value is 1.00499999..., as printf %.2f"},
        {-0.005, F::Fixed2, '.', "-0.01", "binary value is -0.005000000000000000104"},
        {0.015, F::Fixed2, '.', "0.01", "binary value is 0.01499999..."},
        {0.125, F::Fixed2, '.', "0.12", "exact half: printf %.2f rounds to even"},
        {0.375, F::Fixed2, '.', "0.38", "exact half: printf %.2f rounds to even"},
        {-0.004, F::Fixed2, '.', "0.00", "rounds to zero: no minus sign"},
        {-0.0, F::Fixed2, '.', "0.00", "negated zero: no minus sign"},
        {kNaN, F::Fixed2, '.', "nan", "not finite"},
        {-kNaN, F::Fixed2, '.', "nan", "no sign on nan"},
        {kInf, F::Fixed2, '.', "inf", "not finite"},
        {-kInf, F::Fixed2, '.', "-inf", "not finite"},
        {3.5, F::Fixed2, ',', "3,50", "decimal comma"},
        {2.5, F::Fixed2, ',', "2,50", "decimal comma"},
        {-1234567.891, F::Fixed2, ',', "-1234567,89", "decimal comma, no thousands separator"},
        {0.5, F::Fixed3, '.', "0.500", "three decimals always"},
        {91.019444, F::Fixed3, '.', "91.019", "rounded to three decimals"},
        {-2, F::Fixed3, '.', "-2.000", "negative whole number"},
        {0, F::Fixed3, '.', "0.000", "zero"},
        {1.0005, F::Fixed3, '.', "1.000", "binary value is 1.000499999..."},
        {2.0005, F::Fixed3, '.', "2.001", "binary value is 2.000500000000000167"},
        {-0.0004, F::Fixed3, '.', "0.000", "rounds to zero: no minus sign"},
        {-0.0, F::Fixed3, '.', "0.000", "negated zero: no minus sign"},
        {-0.0006, F::Fixed3, '.', "-0.001", "rounds away from zero: keeps its sign"},
        {kNaN, F::Fixed3, '.', "nan", "not finite"},
        {-kInf, F::Fixed3, '.', "-inf", "not finite"},
        {0.5, F::Fixed3, ',', "0,500", "decimal comma"},
    };
    // The rows run through the same three-entry-point check as the Plain table.
    for (const FormatCase& c : cases) {
        ExpectFormats(c);
    }
    // The largest double has 309 digits before the separator and still fits the buffer.
    const std::string huge = FormatValue(-DBL_MAX, F::Fixed3);
    EXPECT_EQ(huge.size(), 1 + 309 + 1 + 3);
    EXPECT_EQ(huge.substr(0, 6), "-17976");
    EXPECT_EQ(huge.substr(huge.size() - 4), ".000");
}

// Hex rounds half to even, then prints values in [-2^31, 2^31-1] as 32-bit two's complement with
// upper-case digits and no leading zeros. Otherwise it falls back to Plain text, and HexPrefixed
// then adds no "0x". For example, -2147483648.5 rounds to -2147483648 and is still in range, so it
// gives "80000000". But 2147483647.5 rounds to 2^31, so its Plain text is kept.
TEST(FormatValue, HexAndTrueFalseTable) {
    const std::vector<FormatCase> cases = {
        {255, F::Hex, '.', "FF", "upper-case digits"},
        {0, F::Hex, '.', "0", "no leading zeros"},
        {26, F::Hex, '.', "1A", "two digits"},
        {-1, F::Hex, '.', "FFFFFFFF", "32-bit two's complement"},
        {-256, F::Hex, '.', "FFFFFF00", "32-bit two's complement"},
        {255.4, F::Hex, '.', "FF", "rounds to nearest"},
        {254.5, F::Hex, '.', "FE", "half goes to even"},
        {255.5, F::Hex, '.', "100", "half goes to even"},
        {2.5, F::Hex, '.', "2", "half goes to even"},
        {3.5, F::Hex, '.', "4", "half goes to even"},
        {-2.5, F::Hex, '.', "FFFFFFFE", "negative half goes to even (-2)"},
        {-0.4, F::Hex, '.', "0", "rounds to zero"},
        {-0.0, F::Hex, '.', "0", "negated zero"},
        {4131, F::Hex, '.', "1023", "mode flag value"},
        {2147483647, F::Hex, '.', "7FFFFFFF", "highest 32-bit signed value"},
        {-2147483648.0, F::Hex, '.', "80000000", "lowest 32-bit signed value"},
        {-2147483648.5, F::Hex, '.', "80000000", "half goes to even, still in range"},
        {2147483648.0, F::Hex, '.', "2147483648", "outside the signed range: Plain text"},
        {2147483647.5, F::Hex, '.', "2147483647.5", "rounds outside the range: Plain text"},
        {-2147483649.0, F::Hex, '.', "-2147483649", "outside the range: Plain text"},
        {1e20, F::Hex, '.', "1E+20", "outside the range: Plain text"},
        {kNaN, F::Hex, '.', "nan", "not finite: Plain text"},
        {-kInf, F::Hex, '.', "-inf", "not finite: Plain text"},
        {255, F::Hex, ',', "FF", "decimal comma changes nothing"},
        {26, F::HexPrefixed, '.', "0x1A", "0x and the Hex text"},
        {0, F::HexPrefixed, '.', "0x0", "zero"},
        {-1, F::HexPrefixed, '.', "0xFFFFFFFF", "negative"},
        {128, F::HexPrefixed, '.', "0x80", "byte value 128"},
        {-2, F::HexPrefixed, '.', "0xFFFFFFFE", "16-bit value -2"},
        {-10, F::HexPrefixed, '.', "0xFFFFFFF6", "beacon ADCS mode -10"},
        {1e10, F::HexPrefixed, '.', "10000000000", "outside the range: Plain text, no prefix"},
        {0, F::TrueFalse, '.', "False", "zero"},
        {-0.0, F::TrueFalse, '.', "False", "negated zero is zero"},
        {1, F::TrueFalse, '.', "True", "not zero"},
        {-0.5, F::TrueFalse, '.', "True", "not zero"},
        {0.001, F::TrueFalse, '.', "True", "not zero"},
        {kInf, F::TrueFalse, '.', "True", "not zero"},
        {1, F::TrueFalse, ',', "True", "fixed English words"},
        {0, F::TrueFalse, ',', "False", "fixed English words"},
    };
    // TrueFalse ignores the separator. Any non-zero value, infinity included, gives "True", and
    // both zeros give "False".
    for (const FormatCase& c : cases) {
        ExpectFormats(c);
    }
}

// Only exact halves go to the even neighbour. 2.4999999999999996 and 2.5000000000000004 are the
// doubles on either side of 2.5, so they give 2 and 3. Values at or above 2^52 are already whole
// and come back unchanged.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    const std::vector<std::pair<double, double>> cases = {
        {2.5, 2},
        {3.5, 4},
        {0.5, 0},
        {1.5, 2},
        {-2.5, -2},
        {-3.5, -4},
        {-0.5, 0},
        {2.4999999999999996, 2},
        {2.5000000000000004, 3},
        {-1.4, -1},
        {4503599627370497.0, 4503599627370497.0},  // 2^52 + 1: already whole
        {1e300, 1e300},
    };
    // EXPECT_EQ treats -0.0 and 0 as equal, so these rows do not check the sign of a zero result
    // such as the one from -0.5.
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(RoundHalfEven(value), expected) << value;
    }
}

}  // namespace
}  // namespace orvanta
