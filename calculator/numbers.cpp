#include "calculator/numbers.h"

#include <fenv.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// The exponent written after E in an amount or a rate lies within this bound.
constexpr int32_t MaxExponent = 4998;
// Significant digits of an amount or a rate that are handed on as they
// stand. A token has at most 64 characters, so all its digits fit.
constexpr int KeptDigits = 64;
// Beyond this power of ten any kept digit string has overflowed or
// vanished, so larger powers are cut to it.
constexpr int64_t PowerBound = 99999;

// While it stands, the arithmetic rounds to nearest with every exception
// held; the floating-point environment is then given back as it was found.
struct RoundingToNearest {
  fenv_t saved;
  RoundingToNearest() {
    feholdexcept(&saved);
    fesetround(FE_TONEAREST);
  }
  ~RoundingToNearest() { fesetenv(&saved); }
  RoundingToNearest(const RoundingToNearest&) = delete;
  RoundingToNearest& operator=(const RoundingToNearest&) = delete;
};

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

// 10^k in extended, correctly rounded (exact up to 10^27), for 0 <= k <= 4932.
long double PowerOfTen(int k) {
  char text[16];
  std::snprintf(text, sizeof text, "1e%d", k);
  return std::strtold(text, nullptr);
}

// The 18 significant digits of a finite magnitude and the decimal exponent
// of the first: the magnitude times the power of ten that brings it to 18
// digits before the point (a multiplication or a division in extended,
// rounded to nearest), rounded to the nearest integer, ties to even. Runs in
// round-to-nearest.
void ReduceToSignificantDigits(long double magnitude, char (&digits)[SignificantDigits],
                               int& exponent) {
  std::fill_n(digits, SignificantDigits, '0');
  exponent = 0;
  if (magnitude == 0) return;
  // From the binary exponent; at most one too small.
  exponent = static_cast<int>(std::floor(std::ilogb(magnitude) * 0.30102999566398119521L));
  // Scaling factors above this are applied in two steps, since the one
  // power of ten would overflow.
  constexpr int PowerLimit = 4900;
  long double scaled;
  for (;;) {
    const int power = SignificantDigits - 1 - exponent;
    if (power > PowerLimit)
      scaled = magnitude * PowerOfTen(power - PowerLimit) * PowerOfTen(PowerLimit);
    else if (power >= 0)
      scaled = magnitude * PowerOfTen(power);
    else
      scaled = magnitude / PowerOfTen(-power);
    scaled = std::nearbyint(scaled);
    if (scaled < 1e18L) break;
    ++exponent;  // the estimate was one too small, or the rounding reached 10^18
  }
  // 10^17 <= scaled < 10^18 now: an integer of 18 digits.
  auto whole = static_cast<uint64_t>(scaled);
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
// value, ties to even (past 64 significant digits, more than a token holds,
// the rest counts only as zero or not zero).
bool ConvertExtended(std::string_view token, long double& value) {
  bool negative = TakeSign(token);
  // The kept digits without leading zeros, then e and a power of ten: a form
  // that strtold reads the same way in every locale.
  char text[1 + KeptDigits + 1 + 1 + 8];
  int length = 0;
  if (negative) text[length++] = '-';
  const int digitsStart = length;
  bool sawMantissa = false;
  bool sawPoint = false;
  bool droppedNonZero = false;
  int64_t power = 0;  // the power of ten of the last kept digit
  size_t pos = 0;
  for (; pos < token.size() && token[pos] != 'E' && token[pos] != 'e'; ++pos) {
    char c = token[pos];
    if (c == '.') {
      if (sawPoint) return false;
      sawPoint = sawMantissa = true;
      continue;
    }
    if (!IsDecimalDigit(c)) return false;
    sawMantissa = true;
    if (sawPoint) --power;
    if (length == digitsStart && c == '0') continue;
    if (length - digitsStart < KeptDigits) {
      text[length++] = c;
    } else {
      ++power;
      droppedNonZero |= c != '0';
    }
  }
  if (!sawMantissa) return false;
  int32_t exponent = 0;
  if (pos < token.size()) {
    if (!ConvertCount(token.substr(pos + 1), exponent)) return false;
    if (exponent < -MaxExponent || exponent > MaxExponent) return false;
  }
  if (length == digitsStart) {
    value = negative ? -0.0L : 0.0L;
    return true;
  }
  if (droppedNonZero) {
    text[length++] = '1';
    --power;
  }
  power = std::clamp(power + exponent, -PowerBound, PowerBound);
  text[length++] = 'e';
  char* end = std::to_chars(text + length, text + sizeof text - 1, power).ptr;
  *end = '\0';

  long double converted;
  {
    const RoundingToNearest rounding;
    const int savedErrno = errno;
    converted = std::strtold(text, nullptr);
    errno = savedErrno;
  }
  if (std::isinf(converted)) return false;
  value = converted;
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
NumberText FormatExtended(long double value, int width, int decimals) {
  NumberText result{};
  decimals = std::clamp(decimals, 0, MaxDecimals);
  width = std::clamp(width, 0, NumberTextLimit);
  const bool negative = std::signbit(value);
  char body[NumberTextLimit];
  int length = 0;

  if (std::isnan(value)) {
    length = 3;
    std::copy_n("NAN", length, body);
  } else if (std::isinf(value)) {
    body[length++] = negative ? '-' : '+';
    std::copy_n("INF", 3, body + length);
    length += 3;
  } else {
    char digits[SignificantDigits];
    int exponent = 0;
    {
      const RoundingToNearest rounding;
      ReduceToSignificantDigits(std::fabs(value), digits, exponent);
    }
    length = exponent >= ScientificFrom ? WriteScientific(digits, exponent, negative, body)
                                        : WriteFixed(digits, exponent, decimals, negative, body);
  }

  const int padding = std::max(0, width - length);
  std::fill_n(result.text, padding, ' ');
  std::copy_n(body, length, result.text + padding);
  result.length = static_cast<uint8_t>(padding + length);
  return result;
}
