/*
 * Checks the excluded set against a separately written list, then the two random pickers against
 * the values they may give. Fixed seeds make each run repeat the same draws, so a failure can be
 * reproduced. The generator's state after a call shows how many draws the call made.
 */
#include "effects/colours.h"

#include <gtest/gtest.h>

#include <set>

#include "effects/random.h"
#include "screen/console.h"

namespace {

// The 48 low-contrast attributes, in decimal.
const std::set<int> LowContrast = {1,   4,   5,   8,   16,  17,  20,  21,  24,  25,  34,  35,
                                   38,  39,  41,  44,  45,  50,  51,  54,  55,  65,  68,  69,
                                   70,  72,  73,  84,  85,  86,  88,  89,  92,  93,  100, 101,
                                   102, 104, 105, 108, 109, 114, 115, 118, 119, 122, 124, 125};

TEST(ExcludedAttrsTest, HoldsExactlyTheLowContrastPairs) {
  // Goes on past 127 so that the blinking attributes are shown to be absent from the set too.
  for (int attr = 0; attr < 256; ++attr)
    EXPECT_EQ(IsExcludedAttr(static_cast<uint8_t>(attr)), LowContrast.count(attr) == 1)
        << "attribute " << attr;
}

TEST(PickLegibleAttrTest, GivesEveryLegibleNonBlinkingAttributeAndNothingElse) {
  std::set<int> legible;
  // Starts at 1 because the picker adds 1 to its draw; 127 candidates less 48 excluded leave 79.
  for (int attr = 1; attr < 128; ++attr)
    if (LowContrast.count(attr) == 0) legible.insert(attr);
  ASSERT_EQ(legible.size(), 79u);
  ASSERT_TRUE(legible.count(0x07) && legible.count(0x70) && legible.count(0x1F));

  std::set<int> seen;
  RandomSeed = 20260101;
  // About 63 draws for each of the 79 attributes, enough for this seed to reach them all.
  for (int i = 0; i < 5000; ++i) {
    PickLegibleAttr();
    ASSERT_EQ(legible.count(CurrentAttr), 1u) << "attribute " << int{CurrentAttr};
    seen.insert(CurrentAttr);
  }
  EXPECT_EQ(seen, legible);
}

TEST(PickLegibleAttrTest, DrawsAgainWhileTheDrawIsExcluded) {
  // From seed 61604 the generator steps to 557400885, 4000162826 and
  // 2701745203; (seed * 127) div 2^32 + 1 gives 17 (0x11, blue on blue),
  // 119 (0x77, light grey on light grey) and 80 (0x50, black on magenta).
  RandomSeed = 61604;
  PickLegibleAttr();
  EXPECT_EQ(CurrentAttr, 0x50);
  // The third state in the sequence, so the two excluded draws were each followed by exactly one
  // more.
  EXPECT_EQ(RandomSeed, 2701745203u);
}

TEST(PickBrightAttrTest, GivesTheFiveBrightColoursInOneDrawEach) {
  std::set<int> seen;
  RandomSeed = 777;
  for (int i = 0; i < 1000; ++i) {
    uint32_t before = RandomSeed;
    PickBrightAttr();
    seen.insert(CurrentAttr);
    uint32_t after = RandomSeed;
    // Winding the seed back and stepping once must reach the same state, which holds only if the
    // picker drew a single time.
    RandomSeed = before;
    RandomBelow(1);  // one step of the generator
    ASSERT_EQ(RandomSeed, after);
  }
  EXPECT_EQ(seen, (std::set<int>{10, 11, 12, 13, 14}));
}

}  // namespace
