// The number routines: converting typed tokens to extended numbers and whole
// counts, and writing an extended number as text with a field width and a
// number of decimals. All three are pure: they touch no program state and
// use no floating point, so they leave its environment as they found it.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/arithmetic.h"

// Converts a whole amount or rate token (the bytes already cut from the
// input, codes > 32). Returns false when the token is rejected: bad syntax,
// an exponent outside -4998..4998, or a value beyond the extended range. A
// value too small for the format becomes 0 or a denormal and is accepted.
// value is written only when the token is accepted.
bool ConvertExtended(std::string_view token, Number& value);

// Converts a whole count token: optional +/-, then decimal digits in
// -2147483648..2147483647, or $ and 1..8 hex digits (either case) as a 32-bit
// two's complement pattern ($FFFFFFFF is -1); a leading - negates (wrapping,
// so -$80000000 is -2147483648). value is written only when the token is
// accepted.
bool ConvertCount(std::string_view token, int32_t& value);

// Significant decimal digits of a formatted number.
inline constexpr int SignificantDigits = 18;
// Formatted magnitudes of 10^ScientificFrom and more are written in
// scientific notation.
inline constexpr int ScientificFrom = 36;
// The most decimals a formatted number is given.
inline constexpr int MaxDecimals = 10;
// The longest texts: in fixed notation a sign, the integer digits of a
// magnitude below 10^ScientificFrom, a point and the decimals; in scientific
// notation a sign or blank, a digit, a point, the other digits, E, the
// exponent's sign and four digits.
inline constexpr int FixedTextLimit = 1 + ScientificFrom + 1 + MaxDecimals;
inline constexpr int ScientificTextLength = 1 + 1 + 1 + (SignificantDigits - 1) + 2 + 4;
inline constexpr int NumberTextLimit = FixedTextLimit;
static_assert(NumberTextLimit >= ScientificTextLength, "every formatted number fits");

// The text of a formatted number; not terminated.
struct NumberText {
  char text[NumberTextLimit];
  uint8_t length;
  std::string_view view() const { return {text, length}; }
};

// Writes number in fixed notation with decimals (0..MaxDecimals) decimals,
// or from 10^ScientificFrom on in scientific notation, right-aligned in a
// field of width (at most NumberTextLimit) characters; a longer text is
// never cut.
NumberText FormatExtended(Number number, int width, int decimals);
