// The program's numbers and the few operations it does on them. Where long
// double is the x87's 80-bit format (x86-64) the numbers are long doubles
// and each operation is the plain operator, done by the x87 itself; the
// build option ACCRUE_SOFT_EXTENDED, or a long double of any other format,
// makes them the software type of number/extended.h, whose results are
// the x87's to the last bit. Both forms are declared wherever they can be,
// each set of operations as overloads on its own type, so that code written
// once over either type (the accrual's loop) can run with both.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "number/extended.h"
#include "number/extended_fast.h"
#include "number/extended_format.h"

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
#define ACCRUE_X87_LONG_DOUBLE 1
#else
#define ACCRUE_X87_LONG_DOUBLE 0
#endif

#if defined(ACCRUE_SOFT_EXTENDED) || !ACCRUE_X87_LONG_DOUBLE
#define ACCRUE_SOFTWARE_ARITHMETIC 1
#else
#define ACCRUE_SOFTWARE_ARITHMETIC 0
#endif

// The divisor of the accrual, the single-precision constant 100 (exact), in
// each type.
template <typename T>
extern const T Hundred;

// The software type's operations, each rounded to nearest, ties to even.
inline Extended Product(Extended a, Extended b) {
  return ExtendedMul(a, b);
}
inline Extended Quotient(Extended a, Extended b) {
  return ExtendedDiv(a, b);
}
inline Extended Sum(Extended a, Extended b) {
  return ExtendedAdd(a, b);
}
inline bool IsFinite(Extended x) {
  return ExtendedIsFinite(x);
}
inline bool IsZero(Extended x) {
  return (x.signExponent & extended_format::ExponentMask) == 0 && x.significand == 0;
}
inline bool SameBits(Extended a, Extended b) {
  return ExtendedSameBits(a, b);
}
// A quick test that holds at least wherever all bits agree: here the bits
// themselves, two integer comparisons.
inline bool MaybeSameBits(Extended a, Extended b) {
  return ExtendedSameBits(a, b);
}
template <>
inline constexpr Extended Hundred<Extended> = extended_format::Hundred;
// (amount x rate) / 100 + amount, each operation rounded in turn.
[[gnu::always_inline]] inline Extended AccrualStep(Extended amount, Extended rate) {
  return ExtendedAccrualStep(amount, rate);
}

#if ACCRUE_X87_LONG_DOUBLE
// The x87's: the plain operators, which the program runs at 64-bit precision
// rounding to nearest (SetUpExtendedArithmetic).
inline long double Product(long double a, long double b) {
  return a * b;
}
inline long double Quotient(long double a, long double b) {
  return a / b;
}
inline long double Sum(long double a, long double b) {
  return a + b;
}
inline bool IsFinite(long double x) {
  return std::isfinite(x);
}
inline bool IsZero(long double x) {
  return x == 0;
}
// The ten significant bytes alike: 64-bit significand, then sign and
// exponent.
inline bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, 10) == 0;
}
// Numeric equality, one comparison on the x87: it holds wherever the bits
// agree (an amount is never a NaN while it is compared).
inline bool MaybeSameBits(long double a, long double b) {
  return a == b;
}
template <>
inline constexpr long double Hundred<long double> = 100.0f;
// One step of the accrual, in the order of operations that gives its last
// digits: first the product, then the quotient, then the sum.
inline long double AccrualStep(long double amount, long double rate) {
  const long double product = amount * rate;
  const long double quotient = product / Hundred<long double>;
  return quotient + amount;
}
#endif

#if ACCRUE_SOFTWARE_ARITHMETIC
using Number = Extended;
inline Extended ToExtended(Number x) {
  return x;
}
inline Number FromExtended(Extended x) {
  return x;
}
#else
using Number = long double;
inline Extended ToExtended(Number x) {
  return ExtendedFromLongDouble(x);
}
inline Number FromExtended(Extended x) {
  return ExtendedToLongDouble(x);
}
#endif
