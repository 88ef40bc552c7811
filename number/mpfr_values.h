// The tests' way between extended numbers and MPFR: from the bits, exact,
// with no long double between, so that the exact side knows nothing of the
// target's long double nor of the arithmetic under test.
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <cstdint>

#include "number/arithmetic.h"

// v := x exactly, from its sign, exponent and significand (in two 32-bit
// halves, which an unsigned long holds on every target). v has 64 bits of
// precision or more, and an exponent range that holds x.
inline void SetExact(mpfr_t v, Extended x) {
  const bool negative = (x.signExponent & 0x8000) != 0;
  const int field = x.signExponent & 0x7FFF;
  if (field == 0x7FFF) {
    if (x.significand << 1 == 0) {
      mpfr_set_inf(v, negative ? -1 : 1);
    } else {
      mpfr_set_nan(v);
    }
    return;
  }
  const mpfr_exp_t lowest = std::max(field, 1) - 16383 - 63;  // the exponent of the last bit
  mpfr_t low;
  mpfr_init2(low, 32);
  mpfr_set_ui_2exp(v, static_cast<unsigned long>(x.significand >> 32), lowest + 32, MPFR_RNDN);
  mpfr_set_ui_2exp(low, static_cast<unsigned long>(x.significand & 0xFFFFFFFF), lowest, MPFR_RNDN);
  mpfr_add(v, v, low, MPFR_RNDN);  // exact: 64 bits in all
  mpfr_clear(low);
  if (negative) mpfr_neg(v, v, MPFR_RNDN);
}
#if !ACCRUE_SOFTWARE_ARITHMETIC
inline void SetExact(mpfr_t v, Number x) {
  SetExact(v, ToExtended(x));
}
#endif

// The extended number of a finite, nonzero, normal v of at most 64 bits of
// significand, exactly.
inline Number NumberOfExact(const mpfr_t v) {
  const mpfr_exp_t exponent = mpfr_get_exp(v);  // v = m x 2^exponent, m in [1/2, 1)
  mpfr_t scaled, high;
  mpfr_init2(scaled, 64);
  mpfr_init2(high, 64);
  mpfr_abs(scaled, v, MPFR_RNDN);
  mpfr_mul_2si(scaled, scaled, 64 - exponent, MPFR_RNDN);  // the significand, whole
  mpfr_div_2ui(high, scaled, 32, MPFR_RNDN);
  const uint64_t upper = mpfr_get_ui(high, MPFR_RNDZ);
  mpfr_set_ui_2exp(high, static_cast<unsigned long>(upper), 32, MPFR_RNDN);
  mpfr_sub(scaled, scaled, high, MPFR_RNDN);
  const uint64_t lower = mpfr_get_ui(scaled, MPFR_RNDZ);
  mpfr_clear(scaled);
  mpfr_clear(high);
  const auto sign = static_cast<uint16_t>(mpfr_signbit(v) ? 0x8000 : 0);
  return FromExtended({upper << 32 | lower, static_cast<uint16_t>(sign | (exponent - 1 + 16383))});
}
