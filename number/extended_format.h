// The 80-bit extended format of the x87, as every routine that takes an
// extended number apart or puts one together sees it: its fields and
// constants, the rounding rule, the normal range, and the two values that
// a result past either end of it becomes, an infinity and a zero. Nothing
// here depends on the operations built on it (number/extended.h) or on
// the conversions (number/decimal.h).
#pragma once

#include <cstdint>

#include "number/wide.h"

// An extended number as the x87 stores it: the significand with its integer
// bit explicit at bit 63, then the sign at bit 15 and the exponent, biased
// by 16383, in the 15 bits below it. Exponent 0 holds zeros and denormals
// (a value of significand x 2^-16445), exponent 0x7FFF infinities and NaNs.
struct Extended {
  uint64_t significand;
  uint16_t signExponent;
};

namespace extended_format {

inline constexpr uint16_t SignBit = 0x8000;
inline constexpr uint16_t ExponentMask = 0x7FFF;
// The exponent of 1.
inline constexpr int32_t Bias = 16383;
// The exponent of the infinities and NaNs, one past the largest finite one.
inline constexpr int32_t SpecialExponent = 0x7FFF;
inline constexpr uint64_t IntegerBit = uint64_t{1} << 63;
// The place of a denormal's last bit, 2^-16445.
inline constexpr int32_t LowestPlace = 1 - Bias - 63;
// The bits below a significand's last, as a fraction of it: one half.
inline constexpr uint64_t Half = uint64_t{1} << 63;
// The significand of 100 and of every 25 x 2^k, 25 x 2^59, and the
// exponent of 100.
inline constexpr uint64_t TwentyFive = 0xC800000000000000;
inline constexpr int32_t HundredExponent = Bias + 6;
inline constexpr Extended Hundred = {TwentyFive, HundredExponent};
// 16 x 2^128 / 25 rounded up, in two halves: 0.64 x 2^128 + 4 / 25. A
// significand's product with it gives 16 / 25 of the significand.
inline constexpr uint64_t SixteenTwentyFifthsHigh = 0xA3D70A3D70A3D70A;
inline constexpr uint64_t SixteenTwentyFifthsLow = 0x3D70A3D70A3D70A4;

// A zero and an infinity of the sign given (SignBit or 0).
constexpr Extended Zero(uint16_t sign) {
  return {0, sign};
}
constexpr Extended Infinity(uint16_t sign) {
  return {IntegerBit, static_cast<uint16_t>(sign | SpecialExponent)};
}

// significand rounded to nearest, ties to even, by rest, the bits below its
// last as a fraction of it (one half is Half): the carry out of rest plus
// one half is added, and for a tie the last bit is then cleared; of an odd
// significand, rounded up, it was set by the carry, of an even one it is
// the carry itself taken back. A significand of all ones rounded up wraps
// to 0.
[[gnu::always_inline]] inline uint64_t RoundToNearestEven(uint64_t significand, uint64_t rest) {
  uint64_t ignored;
  significand += __builtin_add_overflow(rest, Half, &ignored);
  return significand & ~static_cast<uint64_t>(rest == Half);
}

// Whether a biased exponent, of any size or sign, is that of a normal
// number, 1 to SpecialExponent - 1: one unsigned comparison. This and
// BothNormal are combined with & into one test, without branches; as
// functions of their arguments alone (gnu::const) they may be.
[[gnu::always_inline, gnu::const]] constexpr bool IsNormalExponent(int32_t exponent) {
  return static_cast<uint32_t>(exponent) - 1 < static_cast<uint32_t>(SpecialExponent - 1);
}

// Both operands normal: neither zero, denormal, infinite, NaN nor an
// encoding the x87 rejects. Evaluated whole, without branches.
[[gnu::always_inline, gnu::const]] inline bool BothNormal(Extended a, Extended b) {
  return ((a.significand & b.significand & IntegerBit) != 0) &
         IsNormalExponent(a.signExponent & ExponentMask) &
         IsNormalExponent(b.signExponent & ExponentMask);
}

// A result below the normal range, rounded at the denormal's last place
// (as RoundAndPack below): the significand shifted down to it, with what it
// loses as the rest and the rest before gathered into its bit 0. Rounding
// up to 2^-16382 makes the smallest normal.
inline Extended RoundTiny(uint16_t sign, int32_t exponent, uint64_t significand, uint64_t rest) {
  const int32_t shift = 1 - exponent;
  const uint64_t sticky = rest != 0;
  if (shift < 64) {
    rest = significand << (64 - shift) | sticky;
    significand >>= shift;
  } else if (shift == 64) {
    rest = significand | sticky;
    significand = 0;
  } else {
    rest = 1;  // below one half of the last place, not zero
    significand = 0;
  }
  significand = RoundToNearestEven(significand, rest);
  return {significand, static_cast<uint16_t>(sign | significand >> 63)};
}

// The result of a significand with bits below it, rounded and packed: every
// rounded result of the operations and the conversions ends here, or in the
// inline form of its common case (RoundToNearestEven on a normal result).
// significand has its integer bit at bit 63 and stands for significand x
// 2^(exponent - Bias - 63), exponent of any size; rest is what lies below
// its last bit as a fraction of 2^64 of it, exact or with every lower bit
// that counts gathered into its bit 0. Rounds to nearest, ties to even, at
// 64 bits for a normal result and at the denormal's last place, 2^-16445,
// for a tiny one; a result that rounds past the largest finite number is an
// infinity.
inline Extended RoundAndPack(uint16_t sign, int32_t exponent, uint64_t significand, uint64_t rest) {
  if (exponent < 1) [[unlikely]]
    return RoundTiny(sign, exponent, significand, rest);
  significand = RoundToNearestEven(significand, rest);
  if (significand == 0) [[unlikely]] {
    significand = IntegerBit;
    ++exponent;
  }
  if (exponent >= SpecialExponent) [[unlikely]]
    return Infinity(sign);
  return {significand, static_cast<uint16_t>(sign | exponent)};
}

// 16 x m / 25 for a significand m, as its whole part, returned, and 64
// bits of its fraction, in fraction: m times 16 x 2^128 / 25 rounded up,
// over 2^64. With 16 x m = 25 q + r, that product is q x 2^128 + (r x 2^128
// + 4 m) / 25: the whole part is q, and the fraction r x 2^64 / 25 rounded
// down, or one more where 4 m / 25 (below 2^64 / 6) carries into it. Since
// r / 25 is never one quarter, one half or three quarters, the fraction and
// its double modulo 2^64 (the doubled quotient's) are 0 exactly when r is,
// and otherwise at least 2^64 / 100 from 0 and from one half: what of them
// rounding tells apart is that of the exact fraction, and never a tie.
[[gnu::always_inline]] inline uint64_t SixteenTwentyFifthsOf(uint64_t m, uint64_t& fraction) {
  const Wide upper = static_cast<Wide>(m) * SixteenTwentyFifthsHigh;
  const Wide lower = static_cast<Wide>(m) * SixteenTwentyFifthsLow;
  return static_cast<uint64_t>(upper >> 64) +
         __builtin_add_overflow(static_cast<uint64_t>(upper), static_cast<uint64_t>(lower >> 64),
                                &fraction);
}

}  // namespace extended_format
