/*
 * Seeding overwrites one shared global state, which each draw advances and then scales.
 */
#include "effects/random.h"

uint32_t RandomSeed;

uint32_t RandomBelow(uint32_t n) {
  RandomSeed = RandomSeed * 134775813u + 1u;
  // Without the 64-bit widening, the high bits that decide the result would be lost.
  return static_cast<uint32_t>((static_cast<uint64_t>(RandomSeed) * n) >> 32);
}

void SeedRandomFromTime(int hour, int minute, int second, int hundredths) {
  uint32_t high = static_cast<uint32_t>(second) * 256u + static_cast<uint32_t>(hundredths);
  uint32_t low = static_cast<uint32_t>(hour) * 256u + static_cast<uint32_t>(minute);
  // 13:45:30.99 gives 7779 * 65536 + 3373 = 509807917.
  RandomSeed = high * 65536u + low;
}
