#include "calculator/accrual.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <utility>
#include <vector>

#include "number/test_values.h"
#include "screen/headless/headless.h"

namespace {

using accrual_loop::BlockSteps;

// The accrual as it stands written: every step, one after the other.
std::vector<Number> EveryStep(Number amount, Number rate, int32_t steps) {
  std::vector<Number> values{amount};
  for (int32_t i = 0; i < steps; ++i) {
    const Number product = Product(amount, rate);
    const Number quotient = Quotient(product, Hundred<Number>);
    amount = Sum(quotient, amount);
    values.push_back(amount);
  }
  return values;
}

class AccrualTest : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessStart(); }
};

// A sequence that enters a cycle of length `cycle` after `entry` steps
// (cycle 0: none within `steps`).
struct Case {
  long double amount, rate;
  int32_t entry, cycle;
  int32_t steps;  // how far the step-by-step accrual is followed
};

const Case Cases[] = {
    {10, 0.5L, 0, 0, 20000},                  // growing
    {1, -0.5L, 0, 0, 20000},                  // shrinking
    {123.45L, 0, 0, 1, 10000},                // a rate of 0
    {1, 1e-30L, 0, 1, 10000},                 // increments below half an ulp
    {1, -100, 1, 1, 10000},                   // zero from the first step on
    {10, -200, 0, 2, 10000},                  // 10, -10, 10, ...
    {1.0L / 3, -200, 1, 2, 10000},            // rounding settles after a step
    {-0.0L, 5, 0, 1, 10000},                  // -0 stays
    {-0.0L, -5, 1, 1, 10000},                 // -0 becomes +0, equal but not the same
    {0x1p-16440L, 1, 0, 1, 10000},            // a denormal whose increment vanishes
    {1000 * 0x1p-16445L, -10, 49, 1, 10000},  // a denormal shrinking until it stops
    {1, -50, 16445, 1, 40000},                // halving down to the least denormal
    {0x1p4035L, -50, 20480, 1, 40000},        // ... entering it on a block boundary
    {0x1p4034L, -50, 20479, 1, 40000},
    {0x1p4036L, -50, 20481, 1, 40000},
    {1, -150, 16445, 2, 40000},  // halving with the sign flipping, then flipping alone
    {0x1p4035L, -150, 20480, 2, 40000},
};

TEST_F(AccrualTest, EqualsEveryStepToTheLastBit) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", rate " << c.rate);
    const Number amount = NumberOf(c.amount);
    const Number rate = NumberOf(c.rate);
    const std::vector<Number> values = EveryStep(amount, rate, c.steps);
    // The case enters its cycle where the table says.
    if (c.cycle > 0) {
      ASSERT_TRUE(SameBits(values[c.entry], values[c.entry + c.cycle]));
      if (c.entry > 0) {
        ASSERT_FALSE(SameBits(values[c.entry - 1], values[c.entry - 1 + c.cycle]));
      }
      if (c.cycle == 2) {
        ASSERT_FALSE(SameBits(values[c.entry], values[c.entry + 1]));
      }
    }
    std::vector<int32_t> counts = {0, 1, 2, 3, 4, 5, c.steps - 1, c.steps};
    for (int32_t k = -2; k <= 2; ++k) {
      for (int32_t at :
           {c.entry, c.entry + c.cycle, c.entry + 2 * c.cycle, c.entry + 7 * c.cycle}) {
        counts.push_back(at + k);
      }
    }
    for (int32_t block = BlockSteps; block <= c.steps; block += BlockSteps) {
      for (int32_t k = -2; k <= 2; ++k) counts.push_back(block + k);
    }
    for (int32_t count : counts) {
      if (count < 0 || count > c.steps) continue;
      EXPECT_EQ(BitsOf(Accrue(amount, rate, count)), BitsOf(values[count])) << "count " << count;
    }
  }
}

TEST_F(AccrualTest, TheLargestCountEndsAtOnceWhereTheAmountRepeats) {
  constexpr int32_t Largest = 2147483647;
  for (const Case& c : Cases) {
    if (c.cycle == 0) continue;
    SCOPED_TRACE(testing::Message() << "amount " << c.amount << ", rate " << c.rate);
    const Number amount = NumberOf(c.amount);
    const Number rate = NumberOf(c.rate);
    const std::vector<Number> values = EveryStep(amount, rate, c.entry + c.cycle);
    const Number expected = values[c.entry + (Largest - c.entry) % c.cycle];
    EXPECT_EQ(BitsOf(Accrue(amount, rate, Largest)), BitsOf(expected));
  }
  EXPECT_EQ(BitsOf(Accrue(NumberOf(10), NumberOf(-200), Largest)), BitsOf(NumberOf(-10)));
  EXPECT_EQ(BitsOf(Accrue(NumberOf(10), NumberOf(-200), Largest - 1)), BitsOf(NumberOf(10)));
}

TEST_F(AccrualTest, ProgressRisesBlockByBlockToTheCount) {
  for (const auto& [amount, rate, count] :
       {std::tuple{10.0L, 0.5L, 20000}, {10.0L, -200.0L, 2147483647}, {10.0L, 0.5L, 100}}) {
    HeadlessReset();
    Accrue(NumberOf(amount), NumberOf(rate), count);
    const auto& reports = HeadlessProgress();
    ASSERT_FALSE(reports.empty()) << count;
    EXPECT_EQ(reports.back(), std::make_pair(int64_t{count}, int64_t{count}));
    int64_t last = 0;
    for (const auto& [done, of] : reports) {
      EXPECT_EQ(of, count);
      EXPECT_GE(done, last);
      // A block at a time, but where a cycle lets the rest be skipped.
      if (rate != -200) {
        EXPECT_LE(done - last, BlockSteps);
      }
      last = done;
    }
  }
  HeadlessReset();
  Accrue(NumberOf(10), NumberOf(0.5L), 0);
  EXPECT_TRUE(HeadlessProgress().empty());
}

TEST_F(AccrualTest, ZeroAndNegativeCountsLeaveTheAmount) {
  for (int32_t count : {0, -1, -4096, INT32_MIN}) {
    EXPECT_EQ(BitsOf(Accrue(NumberOf(2.5L), NumberOf(10), count)), BitsOf(NumberOf(2.5L))) << count;
  }
}

}  // namespace
