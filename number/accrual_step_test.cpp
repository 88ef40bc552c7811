// The software accrual step, amount x rate / 100 + amount in one, held
// against its three operations in turn on operands of every shape that its
// shortcut tells apart: quotients 0 to 70 places below the amount, products
// whose significand rounds up to the next power of two, products on either
// side of 25 x 2^59 (where the quotient is doubled), sums that carry,
// differences that cancel, exact ties, and results at both ends of the
// range; and operands that are not normal at all. ACCRUE_STEP_CASES sets
// the number of cases (by default 2^20), for a longer run.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "number/extended.h"
#include "number/extended_fast.h"
#include "number/extended_format.h"
#include "number/extended_test_random.h"
#include "number/wide.h"

namespace {

using extended_format::Bias;
using extended_format::Hundred;
using extended_format::IntegerBit;
using extended_format::TwentyFive;

constexpr uint64_t Seed = 0xACC0A1573ULL;
constexpr int64_t DefaultCases = int64_t{1} << 20;

int64_t Cases() {
  return CountFromEnvironment("ACCRUE_STEP_CASES", DefaultCases);
}

Extended Composed(Extended amount, Extended rate) {
  return ExtendedAdd(ExtendedDiv(ExtendedMul(amount, rate), Hundred), amount);
}

// A significand: random, near a power of two, or of few bits (whose
// products and quotients are often exact, and sums then ties).
uint64_t Significand(Random& random) {
  switch (Below(random, 4)) {
    case 0:
      return IntegerBit + Below(random, uint64_t{1} << Below(random, 20));
    case 1:
      return ~Below(random, uint64_t{1} << Below(random, 20));
    case 2: {
      const int bits = Between(random, 1, 12);
      return (random() >> (64 - bits) | uint64_t{1} << (bits - 1)) << (64 - bits);
    }
    default:
      return random() | IntegerBit;
  }
}

// A rate whose quotient lies `places` places below an amount of exponent
// ea, give or take the roundings: its value is about 100 x 2^-places.
Extended RateFor(Random& random, int32_t places) {
  return {Significand(random), static_cast<uint16_t>(RandomSign(random) | (Bias + 6 - places))};
}

struct Operands {
  Extended amount, rate;
};

Operands Ordinary(Random& random) {
  const int32_t ea = Between(random, 1, 0x7FFE);
  const Extended amount = {Significand(random), static_cast<uint16_t>(RandomSign(random) | ea)};
  return {amount, RateFor(random, Between(random, -3, 70))};
}

// The quotient's ends: a product significand whose rounding carries into
// the next power of two, or one right at 25 x 2^59 and next to it.
Operands ProductEdges(Random& random) {
  const uint64_t ma = random() | IntegerBit;
  uint64_t mr;
  if (OneIn(random, 2)) {
    const Wide top = ~static_cast<Wide>(0);
    mr = static_cast<uint64_t>(top / ma) - Below(random, 2);  // ma x mr just below 2^128
  } else {
    // ma x mr / 2^63 about 25 x 2^59 (+- a few): mr about 25 x 2^122 / ma.
    const Wide target = static_cast<Wide>(TwentyFive) << 63;
    mr = static_cast<uint64_t>(target / ma) + Below(random, 5) - 2;
  }
  if ((mr & IntegerBit) == 0) mr = random() | IntegerBit;
  const Extended amount = {
      ma, static_cast<uint16_t>(RandomSign(random) | Between(random, 100, 0x7F00))};
  const Extended rate = {
      mr, static_cast<uint16_t>(RandomSign(random) | (Bias + Between(random, -66, 8)))};
  return {amount, rate};
}

// Rates of -50 to -100 per cent, where the difference loses places, and
// -100 and beyond, where it changes sign; 100 per cent and more, where the
// quotient is no longer below the amount.
Operands LargeRates(Random& random) {
  Extended amount = {Significand(random),
                     static_cast<uint16_t>(RandomSign(random) | Between(random, 1, 0x7FFE))};
  Extended rate = {Significand(random), static_cast<uint16_t>(Bias + Between(random, 5, 8))};
  switch (Below(random, 4)) {
    case 0:
      rate = {~Below(random, 1u << 10), Bias + 6};  // just below 128
      break;
    case 1:
      // Just below 100, on an amount of one significant bit: at -100 the
      // difference then cancels down to its last bits.
      rate = {TwentyFive - Below(random, 4) - 1, Bias + 6};
      amount.significand = IntegerBit;
      break;
    default:
      break;
  }
  rate.signExponent |= RandomSign(random);
  return {amount, rate};
}

// Results near the largest value, and quotients near and below the
// smallest normal.
Operands RangeEnds(Random& random) {
  const int32_t places = Between(random, 1, 64);
  const int32_t ea =
      OneIn(random, 2) ? Between(random, 0x7FFE - 8, 0x7FFE) : Between(random, 1, places + 3);
  Extended amount = {Significand(random), static_cast<uint16_t>(RandomSign(random) | ea)};
  if (OneIn(random, 4)) amount.significand = ~uint64_t{0};
  return {amount, RateFor(random, places)};
}

// Zeros, denormals, infinities, NaNs and the encodings the x87 rejects, as
// either operand.
Operands NotNormal(Random& random) {
  const Extended odd[] = {
      {0, 0},
      {0, 0x8000},
      {random() >> Between(random, 1, 63), RandomSign(random)},
      {IntegerBit | random(), RandomSign(random)},  // a pseudo-denormal
      {IntegerBit, static_cast<uint16_t>(RandomSign(random) | 0x7FFF)},
      {random() | IntegerBit, static_cast<uint16_t>(RandomSign(random) | 0x7FFF)},
      {random() >> 1, static_cast<uint16_t>(RandomSign(random) | Between(random, 1, 0x7FFE))}};
  const Extended other = Ordinary(random).amount;
  const Extended chosen = odd[Below(random, std::size(odd))];
  return OneIn(random, 2) ? Operands{chosen, RateFor(random, Between(random, 1, 10))}
                          : Operands{other, chosen};
}

using Shape = Operands (*)(Random&);
const Shape Shapes[] = {Ordinary, ProductEdges, LargeRates, RangeEnds, NotNormal};

TEST(AccrualStepTest, GivesTheBitsOfItsThreeOperations) {
  Random random(Seed);
  const int64_t cases = Cases();
  int mismatches = 0;
  for (int64_t i = 0; i < cases && mismatches < 10; ++i) {
    const Operands o = Shapes[i % std::size(Shapes)](random);
    const Extended expected = Composed(o.amount, o.rate);
    const Extended got = ExtendedAccrualStep(o.amount, o.rate);
    if (!ExtendedSameBits(got, expected)) {
      ADD_FAILURE() << BitsOf(o.amount) << " at " << BitsOf(o.rate) << ": " << BitsOf(got)
                    << ", its three operations " << BitsOf(expected);
      ++mismatches;
    }
  }
}

// Long accruals, step after step, where each step's result is the next
// one's amount: what the loop runs on.
TEST(AccrualStepTest, FollowsLongAccrualsStepForStep) {
  Random random(Seed + 1);
  for (int run = 0; run < 64; ++run) {
    const Operands start = Ordinary(random);
    Extended amount = {start.amount.significand,
                       static_cast<uint16_t>((start.amount.signExponent & 0x8000) | Bias)};
    const Extended rate = RateFor(random, Between(random, 1, 20));
    Extended expected = amount;
    for (int step = 0; step < 20000; ++step) {
      amount = ExtendedAccrualStep(amount, rate);
      expected = Composed(expected, rate);
      ASSERT_EQ(BitsOf(amount), BitsOf(expected)) << "rate " << BitsOf(rate) << ", step " << step;
      if (!ExtendedIsFinite(amount)) break;
    }
  }
}

}  // namespace
