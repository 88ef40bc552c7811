// The powers of ten held against MPFR at 64 bits: every one the formatter
// can scale by. Digit strings are held against it by the number tests.
#include "number/decimal.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include "number/test_values.h"

namespace {

TEST(DecimalTest, EveryPowerOfTenIsCorrectlyRounded) {
  mpfr_t expected;
  mpfr_t got;
  mpfr_init2(expected, 64);
  mpfr_init2(got, 64);
  int mismatches = 0;
  for (int k = 0; k <= 4932 && mismatches < 10; ++k) {
    mpfr_ui_pow_ui(expected, 10, static_cast<unsigned long>(k), MPFR_RNDN);
    const Extended power = ExtendedPowerOfTen(k);
    mpfr_set_ld(got, LongDoubleOf(FromExtended(power)), MPFR_RNDN);
    if (mpfr_equal_p(got, expected) == 0) {
      ADD_FAILURE() << "10^" << k << ": " << BitsOf(FromExtended(power));
      ++mismatches;
    }
  }
  mpfr_clear(expected);
  mpfr_clear(got);
}

}  // namespace
