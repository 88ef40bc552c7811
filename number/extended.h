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

#include "number/extended_format.h"

// a x b, rounded to nearest, ties to even, for operands of every kind.
Extended ExtendedMulAnyKind(Extended a, Extended b);

// a / b, rounded to nearest, ties to even, for operands of every kind; a
// finite nonzero a over a zero b is an infinity. A divisor of 25 x 2^k,
// such as 100, takes a quicker way to the same result.
Extended ExtendedDivAnyKind(Extended a, Extended b);

// a + b, rounded to nearest, ties to even, for operands of every kind; an
// exact zero sum is +0 unless both terms are -0.
Extended ExtendedAddAnyKind(Extended a, Extended b);

// The same operations taking the common case inline, ExtendedMul,
// ExtendedDiv and ExtendedAdd, and the accrual's step made of all three,
// are in number/extended_fast.h, and hand everything else to these.

// The value of an integer, exactly (64 bits of significand hold them all).
// For the tests and the fuzzers, which build operands with them.
Extended ExtendedFromInt64(int64_t value);
Extended ExtendedFromUint64(uint64_t value);

// False for the infinities and NaNs, where an overflow ends up.
inline bool ExtendedIsFinite(Extended x) {
  return (x.signExponent & extended_format::ExponentMask) != extended_format::SpecialExponent;
}

// Numeric comparisons as the x87 makes them: +0 equals -0, and a NaN or an
// encoding the x87 rejects is unordered, neither equal to nor less than
// anything, itself included. For the tests and the fuzzers, which hold them
// against the x87's.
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
