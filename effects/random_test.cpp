#include "effects/random.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Worked by hand (big-integer arithmetic, then reduced modulo 2^32):
//   seed 0          -> 0 * 134775813 + 1          = 1
//   seed 1          -> 1 * 134775813 + 1          = 134775814
//   seed 134775814  -> 18164519217386383 mod 2^32 = 3698175007
//   seed 3698175007 -> ...                        = 870078620
// and with n = 100 the draws are (seed * 100) div 2^32: 0, 3, 86, 20.
TEST(RandomBelowTest, FollowsTheHandComputedSequence) {
  struct Step {
    uint32_t seed;
    uint32_t value;
  };
  const Step fromZero[] = {{1, 0}, {134775814, 3}, {3698175007u, 86}, {870078620, 20}};
  RandomSeed = 0;
  for (const Step& step : fromZero) {
    EXPECT_EQ(RandomBelow(100), step.value);
    EXPECT_EQ(RandomSeed, step.seed);
  }
}

TEST(RandomBelowTest, WrapsModuloTwoToTheThirtyTwo) {
  // From 0xFFFFFFFF with n = 256 the draws are the seed's top byte.
  const uint32_t seeds[] = {4160191484u, 866343917u, 2231304098u, 567969323u};
  const uint32_t values[] = {247, 51, 132, 33};
  RandomSeed = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(RandomBelow(256), values[i]);
    EXPECT_EQ(RandomSeed, seeds[i]);
  }
}

TEST(RandomBelowTest, SeedFromTimeOfDay) {
  SeedRandomFromTime(13, 45, 30, 99);
  EXPECT_EQ(RandomSeed, 509807917u);  // (30 * 256 + 99) * 65536 + 13 * 256 + 45
  SeedRandomFromTime(23, 59, 59, 99);
  EXPECT_EQ(RandomSeed, 996349755u);
  SeedRandomFromTime(0, 0, 0, 0);
  EXPECT_EQ(RandomSeed, 0u);
}

}  // namespace
