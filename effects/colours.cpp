#include "effects/colours.h"

#include "effects/random.h"
#include "screen/console.h"

void PickLegibleAttr() {
  // The candidate stands in CurrentAttr while it is tested.
  do {
    CurrentAttr = static_cast<uint8_t>(RandomBelow(127) + 1);
  } while (IsExcludedAttr(CurrentAttr));
}

void PickBrightAttr() {
  CurrentAttr = static_cast<uint8_t>(RandomBelow(5) + 10);
}
