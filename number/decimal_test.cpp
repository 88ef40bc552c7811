// The powers of ten held against MPFR at 64 bits: every one the formatter
// can scale by; and digit strings longer than the conversion holds. Tokens
// are held against it by the number tests.
#include "number/decimal.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <string>

#include "number/mpfr_values.h"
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
    SetExact(got, power);
    if (mpfr_equal_p(got, expected) == 0) {
      ADD_FAILURE() << "10^" << k << ": " << BitsOf(FromExtended(power));
      ++mismatches;
    }
  }
  mpfr_clear(expected);
  mpfr_clear(got);
}

// A value halfway between two neighbouring extended numbers, 68 digits
// (x 10^-68), then past DecimalDigitsLimit digits zeros alone, zeros and a
// 1, zeros and a 1 and zeros, and nines just below it: beyond the limit only whether a digit is not
// zero counts, and each rounds as its exact value.
TEST(DecimalTest, DigitsPastTheLimitCountOnlyAsZeroOrNot) {
  const std::string tie = "10845184337802038499260133021240282147346079000271856784820556640625";
  const std::string zeros(DecimalDigitsLimit, '0');
  const std::string digitStrings[] = {
      tie + zeros,
      tie + zeros + "1",
      tie + zeros + "1" + zeros,
      tie.substr(0, tie.size() - 1) + "4" + std::string(DecimalDigitsLimit, '9'),
  };
  mpfr_t expected;
  mpfr_t got;
  mpfr_init2(expected, 64);
  mpfr_init2(got, 64);
  for (const std::string& digits : digitStrings) {
    const auto power = -static_cast<int64_t>(digits.size());
    const Extended value = ExtendedFromDecimal(false, digits, power, false);
    mpfr_strtofr(expected, (digits + "E" + std::to_string(power)).c_str(), nullptr, 10, MPFR_RNDN);
    SetExact(got, value);
    EXPECT_TRUE(mpfr_equal_p(got, expected) != 0)
        << digits.substr(0, 70) << "... (" << digits.size() << " digits): " << BitsOf(value);
  }
  mpfr_clear(expected);
  mpfr_clear(got);
}

}  // namespace
