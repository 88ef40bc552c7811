// Painting of the decorative parts of the screen: the full-screen backdrop,
// the block-character emblem, a window's shadow and a line centred in the
// window. The backdrop and the emblem are character runs from the cursor
// (video service 09h), the shadow is attribute stores straight into the
// screen cells; only the centred line goes through the console's output.
#pragma once

#include <cstdint>
#include <string_view>

// The two program-wide loop counters. Every user sets a counter before it
// reads it.
extern uint8_t LoopCounter;
extern uint8_t RowCounter;

// The backdrop's pattern characters, indexed 1 to 17; index 0 is unused.
inline constexpr uint8_t FillChars[18] = {
    0x00,                                      // unused
    0x0F, 0x13, 0x23, 0x2A, 0x2B, 0x3A, 0x3D,  // ☼ ‼ # * + : =
    0xB0, 0xB1, 0xB2, 0xC4, 0xC5, 0xCE, 0xD8,  // ░ ▒ ▓ ─ ┼ ╬ ╪
    0xDC, 0xDE, 0xFE,                          // ▄ ▐ ■
};

// The cell writers.
// Stores attr into the attribute byte of the cell whose character byte lies
// at offset cell of the screen; the character is untouched.
void SetCellAttr(unsigned cell, uint8_t attr);
// count copies of ch in attr on page 0 from the cursor onward, row-major
// across row ends, ignoring the window; the cursor stays.
void WriteCellRun(uint8_t ch, uint8_t attr, uint16_t count);
// One cell of ch in attr at the cursor of the display page; only page 0
// exists, other pages are ignored.
void WriteCellOnPage(uint8_t page, uint8_t ch, uint8_t attr);

// Writes text on the window row, centred: from column
// ((right - left - n + 1) as 16 bits, shifted right once) + 1, so a spare
// column falls to the right. A text wider than the window, or a row outside
// it, is written from the cursor as it stands.
void WriteCentred(uint8_t row, std::string_view text);

// Fills all 2000 cells with one random pattern character in CurrentAttr,
// leaving the cursor at the top left. The window must be the whole screen.
void FillBackdrop();
// Draws a block letter A between two corner brackets in CurrentAttr, then
// pauses 256 ms. The window must be the whole screen.
void DrawEmblem();
// Sets the attribute of the cells two columns right of and one row below
// the window to red on black, characters untouched. Cells past column 80 or
// row 25 are skipped.
void DrawShadow();
