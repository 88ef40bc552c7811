// WideHalves, the 128-bit integer of the 32-bit targets: on a target with
// the compiler's own type every operation is held against it, on random
// operands and at the halves' edges; everywhere the division is held to
// its definition (quotient x divisor + remainder, remainder below the
// divisor), and the product to the sum of the halves' products.
#include "number/wide.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

std::vector<WideHalves> Operands() {
  const uint64_t edges[] = {0,
                            1,
                            2,
                            0xFFFFFFFF,
                            uint64_t{1} << 32,
                            (uint64_t{1} << 63) - 1,
                            uint64_t{1} << 63,
                            ~uint64_t{0} - 1,
                            ~uint64_t{0}};
  std::vector<WideHalves> operands;
  for (uint64_t high : edges)
    for (uint64_t low : edges) operands.emplace_back(high, low);
  std::mt19937_64 random(20270102);
  for (int i = 0; i < 300; ++i) {
    const uint64_t high = random() >> (random() % 64), low = random() >> (random() % 64);
    operands.emplace_back(i % 3 == 0 ? 0 : high, low);
  }
  return operands;
}

// Where the halves' division needs a divisor below 2^64 and the number code
// gives no other: the quotient of one by 2^64 or more too.
TEST(WideHalves, DivisionIsQuotientAndRemainder) {
  for (const WideHalves a : Operands()) {
    for (const WideHalves b : Operands()) {
      if (!b) continue;
      const WideHalves quotient = a / b, remainder = a % b;
      ASSERT_LT(remainder, b) << a.High() << ":" << a.Low() << " / " << b.High() << ":" << b.Low();
      ASSERT_EQ(quotient * b + remainder, a)
          << a.High() << ":" << a.Low() << " / " << b.High() << ":" << b.Low();
    }
  }
}

TEST(WideHalves, ProductOfTheHalves) {
  // (2^32 a1 + a0)(2^32 b1 + b0), each partial product placed by shifting.
  std::mt19937_64 random(7);
  for (int i = 0; i < 2000; ++i) {
    const uint64_t a = random(), b = random();
    const WideHalves a1 = a >> 32, a0 = a & 0xFFFFFFFF, b1 = b >> 32, b0 = b & 0xFFFFFFFF;
    const WideHalves expected = (a1 * b1 << 64) + (a1 * b0 << 32) + (a0 * b1 << 32) + a0 * b0;
    ASSERT_EQ(WideHalves(a) * WideHalves(b), expected) << a << " x " << b;
  }
  EXPECT_EQ(WideHalves(~uint64_t{0}) * WideHalves(~uint64_t{0}), WideHalves(~uint64_t{0} - 1, 1));
}

TEST(WideHalves, NegativeIntegersAreTakenModulo) {
  EXPECT_EQ(WideHalves(-1), ~WideHalves(0));
  EXPECT_EQ(WideHalves(-2) + 2, WideHalves(0));
  EXPECT_EQ(static_cast<uint32_t>(WideHalves(1, 0x123456789)), 0x23456789u);
}

#if defined(__SIZEOF_INT128__)
unsigned __int128 Native(WideHalves x) {
  return static_cast<unsigned __int128>(x.High()) << 64 | x.Low();
}

TEST(WideHalves, AsTheCompilersOwn) {
  const std::vector<WideHalves> operands = Operands();
  for (const WideHalves a : operands) {
    const unsigned __int128 na = Native(a);
    for (int places : {0, 1, 31, 32, 63, 64, 65, 100, 127}) {
      ASSERT_EQ(Native(a << places), na << places) << places;
      ASSERT_EQ(Native(a >> places), na >> places) << places;
    }
    ASSERT_EQ(Native(~a), ~na);
    for (const WideHalves b : operands) {
      const unsigned __int128 nb = Native(b);
      ASSERT_EQ(Native(a + b), na + nb);
      ASSERT_EQ(Native(a - b), na - nb);
      ASSERT_EQ(Native(a * b), na * nb);
      ASSERT_EQ(Native(a | b), (na | nb));
      ASSERT_EQ(Native(a & b), (na & nb));
      ASSERT_EQ(a < b, na < nb);
      ASSERT_EQ(a == b, na == nb);
      if (nb != 0) {
        ASSERT_EQ(Native(a / b), na / nb)
            << a.High() << ":" << a.Low() << " / " << b.High() << ":" << b.Low();
        ASSERT_EQ(Native(a % b), na % nb);
      }
    }
  }
}
#endif

}  // namespace
