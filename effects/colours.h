// Random choice of the colour in which the next text or pattern is written.
// Both pickers only set CurrentAttr.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>

// A set of attribute values, one bit for each value 0 to 255.
using AttrSet = std::array<uint32_t, 8>;

constexpr AttrSet AttrSetOf(std::initializer_list<uint8_t> members) {
  AttrSet set{};
  for (uint8_t attr : members) set[attr >> 5] |= uint32_t{1} << (attr & 31);
  return set;
}

// Attributes whose foreground stands out poorly from their background: the
// background's own colour, or one of like brightness or hue.
inline constexpr AttrSet ExcludedAttrs = AttrSetOf({
    0x01, 0x04, 0x05, 0x08,                    // on black
    0x10, 0x11, 0x14, 0x15, 0x18, 0x19,        // on blue
    0x22, 0x23, 0x26, 0x27, 0x29, 0x2C, 0x2D,  // on green
    0x32, 0x33, 0x36, 0x37,                    // on cyan
    0x41, 0x44, 0x45, 0x46, 0x48, 0x49,        // on red
    0x54, 0x55, 0x56, 0x58, 0x59, 0x5C, 0x5D,  // on magenta
    0x64, 0x65, 0x66, 0x68, 0x69, 0x6C, 0x6D,  // on brown
    0x72, 0x73, 0x76, 0x77, 0x7A, 0x7C, 0x7D,  // on light grey
});

constexpr bool IsExcludedAttr(uint8_t attr) {
  return (ExcludedAttrs[attr >> 5] >> (attr & 31)) & 1;
}

// CurrentAttr becomes a random non-blinking attribute from 1 to 127 outside
// ExcludedAttrs, drawing afresh as often as a draw is excluded.
void PickLegibleAttr();
// CurrentAttr becomes a random bright foreground on black, 10 to 14, in one
// draw.
void PickBrightAttr();
