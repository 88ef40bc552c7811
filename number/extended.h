// The 80-bit extended format of the x87 in integer arithmetic: products,
// quotients, sums and differences rounded exactly as the x87 rounds them at
// 64-bit precision, to nearest with ties to even, with every exception
// masked. A tiny result is rounded once, straight to the denormal format
// (gradual underflow); a result beyond the range is an infinity; an invalid
// operation gives the x87's indefinite NaN, and a NaN operand is passed on
// as the x87 passes it on. The encodings that the x87 itself rejects
// (unnormals, pseudo-infinities, pseudo-NaNs) give the indefinite NaN as
// there, and pseudo-denormals count as the denormals they stand for.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

// An extended number as the x87 stores it: the significand with its integer
// bit explicit at bit 63, then the sign at bit 15 and the exponent, biased
// by 16383, in the 15 bits below it. Exponent 0 holds zeros and denormals
// (a value of significand x 2^-16445), exponent 0x7FFF infinities and NaNs.
struct Extended {
  uint64_t significand;
  uint16_t signExponent;
};

// The format's fields and constants, for every routine that takes an
// extended number apart or puts one together.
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

}  // namespace extended_format

// a x b, rounded to nearest, ties to even, for operands of every kind.
Extended ExtendedMulAnyKind(Extended a, Extended b);

// a / b, rounded to nearest, ties to even, for operands of every kind; a
// finite nonzero a over a zero b is an infinity. A divisor of 25 x 2^k,
// such as 100, takes a quicker way to the same result.
Extended ExtendedDivAnyKind(Extended a, Extended b);

// a + b, rounded to nearest, ties to even, for operands of every kind; an
// exact zero sum is +0 unless both terms are -0.
Extended ExtendedAddAnyKind(Extended a, Extended b);

// The same operations, taking the common case inline (number/extended_fast.h):
// both operands normal and the result normal, for a division a divisor of
// 25 x 2^k, for a sum terms less than 64 places apart. Everything else is
// handed to the operations above.
inline Extended ExtendedMul(Extended a, Extended b);
inline Extended ExtendedDiv(Extended a, Extended b);
inline Extended ExtendedAdd(Extended a, Extended b);

// a - b, rounded to nearest, ties to even: a + (-b), except that a NaN b is
// passed on with its own sign.
inline Extended ExtendedSub(Extended a, Extended b);

// amount x rate / 100 + amount, the product, the quotient and the sum each
// rounded to nearest, ties to even: the bits of ExtendedAdd(ExtendedDiv(
// ExtendedMul(amount, rate), 100), amount), all three in one for the
// accrual's loop.
[[gnu::always_inline]] inline Extended ExtendedAccrualStep(Extended amount, Extended rate);

// The value of an integer, exactly (64 bits of significand hold them all).
Extended ExtendedFromInt64(int64_t value);
Extended ExtendedFromUint64(uint64_t value);

// False for the infinities and NaNs, where an overflow ends up.
inline bool ExtendedIsFinite(Extended x) {
  return (x.signExponent & extended_format::ExponentMask) != extended_format::SpecialExponent;
}

// Numeric comparisons as the x87 makes them: +0 equals -0, and a NaN or an
// encoding the x87 rejects is unordered, neither equal to nor less than
// anything, itself included.
bool ExtendedEqual(Extended a, Extended b);
bool ExtendedLess(Extended a, Extended b);

// All 80 bits alike: -0 and +0 differ, a NaN is the same as itself.
inline bool ExtendedSameBits(Extended a, Extended b) {
  return a.significand == b.significand && a.signExponent == b.signExponent;
}

#if LDBL_MANT_DIG == 64
// The same ten bytes as the hardware's long double.
inline long double ExtendedToLongDouble(Extended x) {
  long double value = 0;
  std::memcpy(&value, &x.significand, sizeof x.significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + sizeof x.significand, &x.signExponent,
              sizeof x.signExponent);
  return value;
}

inline Extended ExtendedFromLongDouble(long double value) {
  Extended x;
  std::memcpy(&x.significand, &value, sizeof x.significand);
  std::memcpy(&x.signExponent,
              reinterpret_cast<const unsigned char*>(&value) + sizeof x.significand,
              sizeof x.signExponent);
  return x;
}
#endif

#include "number/extended_fast.h"
