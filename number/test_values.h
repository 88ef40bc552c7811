// The tests' values in the program's Number, whichever type it is, carried
// as long doubles: every extended number is one exactly, both where long
// double is the x87's format and where it is binary128 (113 bits of
// significand, the same exponents and more denormals). A decimal literal
// there is rounded twice, to 113 bits by the compiler and then to 64 here;
// the tables' literals are the x87's own values on x86-64, where they are
// rounded once.
#pragma once

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "number/arithmetic.h"

#if ACCRUE_X87_LONG_DOUBLE

inline Number NumberOf(long double x) {
  return FromExtended(ExtendedFromLongDouble(x));
}

inline long double LongDoubleOf(Number x) {
  return ExtendedToLongDouble(ToExtended(x));
}

#elif LDBL_MANT_DIG == 113

// x rounded to the extended format, to nearest with ties to even: the 113
// bits of its significand cut at the 64th, or at 2^-16445 for a denormal.
inline Number NumberOf(long double x) {
  const uint16_t sign = std::signbit(x) ? 0x8000 : 0;
  if (std::isnan(x))
    return FromExtended({0xC000000000000000, static_cast<uint16_t>(sign | 0x7FFF)});
  if (std::isinf(x)) return FromExtended({uint64_t{1} << 63, static_cast<uint16_t>(sign | 0x7FFF)});
  if (x == 0) return FromExtended({0, sign});
  int e = 0;
  const long double fraction = std::frexp(std::fabs(x), &e);  // x = fraction x 2^e
  using Wide = unsigned __int128;
  const auto bits = static_cast<Wide>(std::ldexp(fraction, 113));  // bit 112 leads
  const int64_t exponent = int64_t{e} - 1 + 16383;                 // biased, of bit 112
  const int64_t drop = exponent >= 1 ? 113 - 64 : -16445 - (int64_t{e} - 113);
  if (drop > 113) return FromExtended({0, sign});
  const Wide kept = bits >> drop;
  const Wide rest = bits - (kept << drop);
  const Wide half = Wide{1} << (drop - 1);
  Wide significand = kept + (rest > half || (rest == half && (kept & 1) != 0));
  int64_t field = exponent >= 1 ? exponent : 0;
  if (significand >> 64 != 0) {  // rounded up to the next power of two
    significand >>= 1;
    ++field;
  } else if (field == 0 && significand >> 63 != 0) {
    field = 1;  // a denormal rounded up to the smallest normal
  }
  if (field >= 0x7FFF)
    return FromExtended({uint64_t{1} << 63, static_cast<uint16_t>(sign | 0x7FFF)});
  return FromExtended({static_cast<uint64_t>(significand), static_cast<uint16_t>(sign | field)});
}

inline long double LongDoubleOf(Number number) {
  const Extended x = ToExtended(number);
  const bool negative = (x.signExponent & 0x8000) != 0;
  const int field = x.signExponent & 0x7FFF;
  long double magnitude;
  if (field == 0x7FFF) {
    magnitude = x.significand << 1 == 0 ? HUGE_VALL : NAN;
  } else {
    magnitude =
        std::ldexp(static_cast<long double>(x.significand), std::max(field, 1) - 16383 - 63);
  }
  return negative ? -magnitude : magnitude;
}

#endif
// Elsewhere (a long double of 53 bits, or IBM's double-double on ppc64el)
// no long double carries every extended number: the tests that carry
// their values so are left out there (ACCRUE_WIDE_LONG_DOUBLE), the others
// make their numbers from bits.

// The value of a whole number, exactly.
inline Number NumberOf(int64_t x) {
  return FromExtended(ExtendedFromInt64(x));
}
inline Number NumberOf(int x) {
  return NumberOf(int64_t{x});
}

// All 80 bits, sign and exponent first: "3FFF:8000000000000000" for 1; of
// the program's Number too, where that is not Extended itself.
inline std::string BitsOf(Extended x) {
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%016" PRIX64, x.signExponent, x.significand);
  return text;
}
#if !ACCRUE_SOFTWARE_ARITHMETIC
inline std::string BitsOf(Number number) {
  return BitsOf(ToExtended(number));
}
#endif

// The largest finite value, the smallest normal, the largest and the
// smallest denormal.
inline Number LargestNumber() {
  return FromExtended({~uint64_t{0}, 0x7FFE});
}
inline Number SmallestNormal() {
  return FromExtended({uint64_t{1} << 63, 1});
}
inline Number LargestDenormal() {
  return FromExtended({~uint64_t{0} >> 1, 0});
}
inline Number SmallestDenormal() {
  return FromExtended({1, 0});
}
