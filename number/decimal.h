// Decimal values taken to the extended format in exact integer arithmetic:
// a string of decimal digits times a power of ten, and the powers of ten
// themselves, each rounded once, to nearest with ties to even, as the x87
// stores it (denormals included). No floating point is used.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/extended.h"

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

// digits x 10^power with the sign given, rounded to the nearest extended
// number, ties to even: a value that rounds past the largest finite one is
// an infinity, and one of at most half the smallest denormal a zero of that
// sign. digits holds decimal digits, any number of them, leading zeros
// allowed; more tells that nonzero digits followed those of a longer string
// cut after DecimalDigitsLimit significant ones, and is false for any
// shorter one.
Extended ExtendedFromDecimal(bool negative, std::string_view digits, int64_t power, bool more);

// 10^k for 0 <= k <= 4932, rounded to the nearest extended number, ties to
// even (exact up to 10^27).
Extended ExtendedPowerOfTen(int k);
