// The extended format's range in decimal terms: how many of a value's
// digits can decide its rounding, and the powers of ten past its ends. The
// decimal conversions (number/decimal.h) and the integers they hold
// (number/magnitude.h) are bounded by these.
#pragma once

#include <cstdint>

#include "number/extended_format.h"

// Decimal digits of a whole number below 2^twos x 5^fives, at most: from
// log10 2 < 0.30103 and log10 5 < 0.69898.
constexpr int DigitsBelow(int64_t twos, int64_t fives) {
  return static_cast<int>((twos * 30103 + fives * 69898) / 100000) + 1;
}

// The most significant digits of a value at which rounding to the extended
// format changes: halfway between two neighbouring extended numbers (the
// edges of overflow and of zero among them), an odd number below 2^65
// times a power of two, from 2^-16446 (half the smallest denormal's place)
// up, all below 2^16384. With a negative power 2^-n its digits are those of
// the odd number times 5^n; with any other, those of a whole number.
inline constexpr int RoundingEdgeDigits = DigitsBelow(65, 1 - extended_format::LowestPlace);
static_assert(RoundingEdgeDigits >=
                  DigitsBelow(extended_format::SpecialExponent - extended_format::Bias, 0),
              "the edges with a negative power of two have the most digits");

// The most significant digits ExtendedFromDecimal reads as they stand; of
// a longer string it takes only whether the rest is all zeros. That is
// exact: no rounding edge, of at most RoundingEdgeDigits digits, lies
// strictly between the first DecimalDigitsLimit digits and one unit more in
// their last place.
inline constexpr int DecimalDigitsLimit = RoundingEdgeDigits;

// The largest power of ten with a value below 10^4933, past the largest
// finite extended number, and the lowest one whose digits can reach half
// the smallest denormal, 2^-16446 (about 1.82 x 10^-4951): a value whose
// first digit stands above 10^TopDecade is an infinity, and one below
// 10^BottomDecade a zero.
inline constexpr int64_t TopDecade = 4932;
inline constexpr int64_t BottomDecade = -4952;
