// The six text forms of a record value.
#pragma once

#include <cstddef>
#include <string>

namespace orvanta {

enum class DisplayFormat { Plain, Fixed2, Fixed3, Hex, HexPrefixed, TrueFalse };

// Enough for any double in any format (Fixed2 of 1.8e308 has 309 digits before the point).
inline constexpr std::size_t kMaxValueTextLength = 400;

// Writes the text into out (at least kMaxValueTextLength bytes) and returns its length.
// decimalSeparator replaces "." in Plain, Fixed2 and Fixed3.
std::size_t FormatValueTo(char* out, double value, DisplayFormat format,
                          char decimalSeparator = '.');
std::string FormatValue(double value, DisplayFormat format, char decimalSeparator = '.');
void AppendValue(std::string& out, double value, DisplayFormat format, char decimalSeparator = '.');

// The exponent form of Plain for any magnitude: the mantissa rounded to 15 significant
// digits without trailing zeros, E, a sign and at least two exponent digits (1E+38,
// -3.40282346638529E+38, 1.5E-07).
std::string PlainExponent(double value, char decimalSeparator = '.');

// Round half to even, as every conversion of a number to a whole number does here.
double RoundHalfEven(double value);

}  // namespace orvanta
