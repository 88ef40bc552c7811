// The powers of five the conversions bound values with, held against MPFR
// for every power they use: each below its own, within its bound. The
// powers of ten held against MPFR at 64 bits: every one the formatter can
// scale by; and digit strings longer than the conversion holds. Tokens are
// held against it by the number tests.
#include "number/decimal.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <iterator>
#include <string>

#include "number/mpfr_values.h"
#include "number/powers_of_five.h"
#include "number/test_values.h"

namespace {

// Precision enough for 5^q exactly for every q from 0 up to the tables'
// largest (five words and the units added also fit).
constexpr mpfr_prec_t ExactBits = 12000;
// For 5^q below 1, far past the bounds' width: low and high, of 320 bits,
// are numbers of this precision too, so that 5^q rounded down to it is
// still at least low where 5^q is.
constexpr mpfr_prec_t NegativeBits = 1024;

// limbs x 2^exponent as an exact MPFR number, plus units of the last word.
void SetWords(mpfr_t x, const uint64_t* limbs, int n, int32_t exponent, uint64_t units) {
  mpfr_set_ui(x, 0, MPFR_RNDN);
  mpfr_t word;
  mpfr_init2(word, 64);
  for (int i = n - 1; i >= 0; --i) {
    mpfr_mul_2ui(x, x, 64, MPFR_RNDN);
    mpfr_set_uj(word, limbs[i], MPFR_RNDN);
    mpfr_add(x, x, word, MPFR_RNDN);
  }
  mpfr_add_ui(x, x, units, MPFR_RNDN);
  mpfr_mul_2si(x, x, exponent, MPFR_RNDN);
  mpfr_clear(word);
}

// Whether low <= 5^q < high, with 5^q rounded down for the first and up
// for the second: so where it holds for the rounded power, it holds for
// the exact one. With exact, whether low is 5^q itself.
bool PowerOfFiveLiesBetween(int64_t q, mpfr_t low, mpfr_t high, bool exact = false) {
  mpfr_t five;
  mpfr_t down;
  mpfr_t up;
  mpfr_inits2(q >= 0 ? ExactBits : NegativeBits, five, down, up, static_cast<mpfr_ptr>(nullptr));
  mpfr_set_ui(five, 5, MPFR_RNDN);
  mpfr_pow_si(down, five, q, MPFR_RNDD);
  mpfr_pow_si(up, five, q, MPFR_RNDU);
  const bool between = exact ? mpfr_equal_p(down, up) != 0 && mpfr_equal_p(low, down) != 0
                             : mpfr_lessequal_p(low, down) != 0 && mpfr_less_p(up, high) != 0;
  mpfr_clears(five, down, up, static_cast<mpfr_ptr>(nullptr));
  return between;
}

// Each entry of the tables below its power of five by less than two units
// of its last word, its top bit set.
TEST(PowersOfFiveTest, EveryTableEntryIsBelowItsPowerByLessThanTwoUnits) {
  using namespace powers_of_five;
  mpfr_t low;
  mpfr_t high;
  mpfr_inits2(ExactBits + 64, low, high, static_cast<mpfr_ptr>(nullptr));
  const auto check = [&](const auto& entry, int64_t k) {
    const int n = static_cast<int>(std::size(entry.limbs));
    EXPECT_NE(entry.limbs[n - 1] >> 63, 0u) << "5^" << k;
    SetWords(low, entry.limbs, n, entry.exponent, 0);
    SetWords(high, entry.limbs, n, entry.exponent, 2);
    EXPECT_TRUE(PowerOfFiveLiesBetween(k, low, high)) << "5^" << k;
  };
  for (int k = 1; k <= SmallFives; ++k) check(Tables.near[k - 1], -k);
  for (int a = 0; a < MiddleCount; ++a)
    check(Tables.middle[a], int64_t{SmallFives} * (a - MiddleBelow));
  for (int i = 0; i < LargeCount; ++i)
    check(Tables.large[i], int64_t{LargeStride} * (i + LowestLarge));
  mpfr_clears(low, high, static_cast<mpfr_ptr>(nullptr));
}

// 5^q from A up to A + bound, in two words and in five, for every power
// the conversions use; exact (bound 0) from 5^0 to 5^54.
template <int n>
void CheckEveryApproximation() {
  using namespace powers_of_five;
  mpfr_t low;
  mpfr_t high;
  mpfr_inits2(ExactBits + 64, low, high, static_cast<mpfr_ptr>(nullptr));
  int mismatches = 0;
  for (int64_t q = LowestPower; q <= HighestPower && mismatches < 10; ++q) {
    const Approximation<n> five = ApproximatePowerOfFive<n>(q);
    SetWords(low, five.power.limbs, n, five.power.exponent, 0);
    SetWords(high, five.power.limbs, n, five.power.exponent, five.bound);
    const bool exact = q >= 0 && q <= ExactPowers;
    const bool bounded = (five.bound == 0) == exact && PowerOfFiveLiesBetween(q, low, high, exact);
    if (!bounded || five.power.limbs[n - 1] >> 63 == 0) {
      ADD_FAILURE() << n << " words of 5^" << q << ", bound " << five.bound;
      ++mismatches;
    }
  }
  mpfr_clears(low, high, static_cast<mpfr_ptr>(nullptr));
}

TEST(PowersOfFiveTest, EveryPowerInTwoWordsIsWithinItsBound) {
  CheckEveryApproximation<2>();
}

TEST(PowersOfFiveTest, EveryPowerInFiveWordsIsWithinItsBound) {
  CheckEveryApproximation<powers_of_five::TableLimbs>();
}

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
    const Extended value = ExtendedFromDecimal(false, digits, power);
    mpfr_strtofr(expected, (digits + "E" + std::to_string(power)).c_str(), nullptr, 10, MPFR_RNDN);
    SetExact(got, value);
    EXPECT_TRUE(mpfr_equal_p(got, expected) != 0)
        << digits.substr(0, 70) << "... (" << digits.size() << " digits): " << BitsOf(value);
  }
  mpfr_clear(expected);
  mpfr_clear(got);
}

}  // namespace
