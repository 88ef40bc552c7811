#include "number/numbers.h"

#include <algorithm>

#include "number/decimal.h"
#include "number/wide.h"
#include "number/extended.h"
#include "number/extended_fast.h"
#include "number/extended_format.h"

using namespace extended_format;

namespace {

// The exponent written after E in an amount or a rate lies within this bound.
constexpr int32_t MaxExponent = 4998;

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

// The value of a hexadecimal digit of either case, or -1.
int DecodeHexDigit(char c) {
  if (IsDecimalDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Takes a leading + or - off text; true for -.
bool TakeSign(std::string_view& text) {
  if (text.empty() || (text[0] != '+' && text[0] != '-')) return false;
  bool negative = text[0] == '-';
  text.remove_prefix(1);
  return negative;
}

// Adds one to the decimal digit string digits[0..length) with carry; a carry
// out of the first digit puts a 1 in front.
void RoundUpDigits(char* digits, int& length) {
  for (int i = length - 1; i >= 0; --i) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  std::copy_backward(digits, digits + length, digits + length + 1);
  digits[0] = '1';
  ++length;
}

// The binary exponent of a finite nonzero magnitude's leading bit.
int32_t BinaryExponent(Extended magnitude) {
  const int32_t field = magnitude.signExponent & ExponentMask;
  if (field != 0) return field - Bias;
  if ((magnitude.significand & IntegerBit) != 0) return 1 - Bias;  // a pseudo-denormal
  return LowestPlace + (63 - __builtin_clzll(magnitude.significand));
}

// floor(e x log10 2) for |e| < 2^15: e times log10 2 rounded down to 64
// bits after the point. That is off by less than 2^-49, and no e x log10 2
// in the range comes within 10^-5 of a whole number, so the floor is that
// of the exact product.
int32_t FloorOfLog10Of2Times(int32_t e) {
  constexpr uint64_t Log10Of2 = 0x4D104D427DE7FBCC;  // log10 2 x 2^64, rounded down
  // Of a negative e, the floor is minus the ceiling of |e| x log10 2.
  const Wide product = static_cast<Wide>(e < 0 ? -static_cast<int64_t>(e) : e) * Log10Of2;
  const auto whole = static_cast<int32_t>(product >> 64);
  return e < 0 ? -whole - (static_cast<uint64_t>(product) != 0) : whole;
}

// A positive x of 1 to 2^64 (excluded) rounded to the nearest whole number,
// ties to even.
uint64_t RoundToWhole(Extended x) {
  const int32_t exponent = (x.signExponent & ExponentMask) - Bias;
  const int drop = 63 - exponent;
  if (drop == 0) return x.significand;
  return RoundToNearestEven(x.significand >> drop, x.significand << (64 - drop));
}

// The 18 significant digits of a finite magnitude and the decimal exponent
// of the first: the magnitude times the power of ten that brings it to 18
// digits before the point (a multiplication or a division in extended,
// rounded to nearest, by the power of ten rounded to nearest), rounded to
// the nearest integer, ties to even.
void ReduceToSignificantDigits(Extended magnitude, char (&digits)[SignificantDigits],
                               int& exponent) {
  std::fill_n(digits, SignificantDigits, '0');
  exponent = 0;
  if (magnitude.significand == 0) return;
  // From the binary exponent; at most one too small.
  exponent = FloorOfLog10Of2Times(BinaryExponent(magnitude));
  // Scaling factors above this are applied in two steps, since the one
  // power of ten would overflow.
  constexpr int PowerLimit = 4900;
  constexpr uint64_t Limit = 1000000000000000000;  // 10^18
  uint64_t whole;
  for (;;) {
    const int power = SignificantDigits - 1 - exponent;
    Extended scaled;
    if (power > PowerLimit) {
      scaled = ExtendedMul(ExtendedMul(magnitude, ExtendedPowerOfTen(power - PowerLimit)),
                           ExtendedPowerOfTen(PowerLimit));
    } else if (power >= 0) {
      scaled = ExtendedMul(magnitude, ExtendedPowerOfTen(power));
    } else {
      scaled = ExtendedDiv(magnitude, ExtendedPowerOfTen(-power));
    }
    whole = RoundToWhole(scaled);
    if (whole < Limit) break;
    ++exponent;  // the estimate was one too small, or the rounding reached 10^18
  }
  // 10^17 <= whole < 10^18 now: an integer of 18 digits.
  for (int i = SignificantDigits - 1; i >= 0; --i) {
    digits[i] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  }
}

// Scientific notation: a minus or a blank, the first digit, a point, the
// other 17, E+ and the exponent in four digits. Returns the length.
int WriteScientific(const char (&digits)[SignificantDigits], int exponent, bool negative,
                    char* body) {
  int length = 0;
  body[length++] = negative ? '-' : ' ';
  body[length++] = digits[0];
  body[length++] = '.';
  std::copy_n(digits + 1, SignificantDigits - 1, body + length);
  length += SignificantDigits - 1;
  body[length++] = 'E';
  body[length++] = '+';
  for (int scale = 1000; scale > 0; scale /= 10) body[length++] = '0' + exponent / scale % 10;
  return length;
}

// Fixed notation: a minus when negative, the integer part (0 below 1), and
// a point and the decimals where there are any, the digits rounded half up
// at the last decimal and zero past the 18th. Returns the length.
int WriteFixed(const char (&digits)[SignificantDigits], int exponent, int decimals, bool negative,
               char* body) {
  // The value times 10^decimals, rounded half up, as a digit string; the
  // first digit stands for 10^top.
  char whole[NumberTextLimit];
  int count = 0;
  const int top = exponent + decimals;
  if (top >= 0) {
    for (int i = 0; i <= top; ++i) whole[count++] = i < SignificantDigits ? digits[i] : '0';
    if (top + 1 < SignificantDigits && digits[top + 1] >= '5') RoundUpDigits(whole, count);
  } else if (top == -1 && digits[0] >= '5') {
    whole[count++] = '1';
  }
  int first = 0;
  while (first < count && whole[first] == '0') ++first;
  const int significant = count - first;

  int length = 0;
  if (negative) body[length++] = '-';
  if (significant > decimals) {
    std::copy_n(whole + first, significant - decimals, body + length);
    length += significant - decimals;
  } else {
    body[length++] = '0';
  }
  if (decimals > 0) {
    body[length++] = '.';
    for (int i = significant; i < decimals; ++i) body[length++] = '0';
    int fraction = std::min(significant, decimals);
    std::copy_n(whole + count - fraction, fraction, body + length);
    length += fraction;
  }
  return length;
}

}  // namespace

// The value is the extended number nearest to the token's exact decimal
// value, ties to even, for a token of any length (ExtendedFromDecimal).
bool ConvertExtended(std::string_view token, Number& value) {
  const bool negative = TakeSign(token);
  // Digits with at most one point, at least one of either, up to an E.
  size_t end = 0;
  bool sawPoint = false;
  for (; end < token.size(); ++end) {
    const char c = token[end];
    if (IsDecimalDigit(c)) continue;
    if (c == 'E' || c == 'e') break;
    if (c != '.' || sawPoint) return false;
    sawPoint = true;
  }
  if (end == 0) return false;
  const std::string_view mantissa = token.substr(0, end);
  int32_t exponent = 0;
  if (end < token.size()) {
    if (!ConvertCount(token.substr(end + 1), exponent)) return false;
    if (exponent < -MaxExponent || exponent > MaxExponent) return false;
  }
  const Extended converted = ExtendedFromDecimal(negative, mantissa, exponent);
  if (!ExtendedIsFinite(converted)) return false;
  value = FromExtended(converted);
  return true;
}

// Counts are exact: a decimal value outside the 32-bit range is rejected,
// and a hexadecimal pattern and its negation wrap modulo 2^32.
bool ConvertCount(std::string_view token, int32_t& value) {
  bool negative = TakeSign(token);
  if (!token.empty() && token[0] == '$') {
    token.remove_prefix(1);
    if (token.empty() || token.size() > 8) return false;
    uint32_t pattern = 0;
    for (char c : token) {
      int digit = DecodeHexDigit(c);
      if (digit < 0) return false;
      pattern = pattern << 4 | static_cast<uint32_t>(digit);
    }
    value = static_cast<int32_t>(negative ? 0u - pattern : pattern);
    return true;
  }
  if (token.empty()) return false;
  const uint64_t limit = negative ? 2147483648u : 2147483647u;
  uint64_t magnitude = 0;
  for (char c : token) {
    if (!IsDecimalDigit(c)) return false;
    magnitude = magnitude * 10 + static_cast<uint64_t>(c - '0');
    if (magnitude > limit) return false;
  }
  uint32_t pattern = static_cast<uint32_t>(magnitude);
  value = static_cast<int32_t>(negative ? 0u - pattern : pattern);
  return true;
}

// The magnitude is reduced to 18 significant digits by scaling in extended
// arithmetic, and those digits are then rounded half up to the decimals
// shown.
NumberText FormatExtended(Number number, int width, int decimals) {
  NumberText result{};
  decimals = std::clamp(decimals, 0, MaxDecimals);
  width = std::clamp(width, 0, NumberTextLimit);
  Extended value = ToExtended(number);
  const bool negative = (value.signExponent & SignBit) != 0;
  const int32_t field = value.signExponent & ExponentMask;
  char body[NumberTextLimit];
  int length = 0;

  // Besides the NaNs, the encodings that the x87 rejects as operands
  // (unnormals, pseudo-infinities) count as NaN, as its comparisons take
  // them.
  const bool infinite = field == SpecialExponent && value.significand == IntegerBit;
  const bool integerBitWrong = field != 0 && (value.significand & IntegerBit) == 0;
  if (!infinite && (field == SpecialExponent || integerBitWrong)) {
    length = 3;
    std::copy_n("NAN", length, body);
  } else if (infinite) {
    body[length++] = negative ? '-' : '+';
    std::copy_n("INF", 3, body + length);
    length += 3;
  } else {
    char digits[SignificantDigits];
    int exponent = 0;
    value.signExponent &= ExponentMask;
    ReduceToSignificantDigits(value, digits, exponent);
    length = exponent >= ScientificFrom ? WriteScientific(digits, exponent, negative, body)
                                        : WriteFixed(digits, exponent, decimals, negative, body);
  }

  const int padding = std::max(0, width - length);
  std::fill_n(result.text, padding, ' ');
  std::copy_n(body, length, result.text + padding);
  result.length = static_cast<uint8_t>(padding + length);
  return result;
}
