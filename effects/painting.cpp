#include "effects/painting.h"

#include "effects/random.h"
#include "screen/console.h"

uint8_t LoopCounter;
uint8_t RowCounter;

namespace {

constexpr uint8_t UpperHalfBlock = 0xDF;  // ▀
constexpr uint8_t LowerHalfBlock = 0xDC;  // ▄
constexpr uint8_t FullBlock = 0xDB;       // █
constexpr uint8_t ShadowAttr = 0x04;      // red on black

// Shades the cell at column LoopCounter, row RowCounter (1-based screen
// coordinates) unless it lies off the screen.
void ShadeCounterCell() {
  if (LoopCounter > ScreenColumns || RowCounter > ScreenRows) return;
  SetCellAttr((RowCounter - 1) * 160 + (LoopCounter - 1) * 2, ShadowAttr);
}

// Shades column LoopCounter from row first to row last, both included,
// counting in RowCounter, which keeps the last row afterwards.
void ShadeColumnRows(uint8_t first, uint8_t last) {
  if (first > last) return;
  for (RowCounter = first;; ++RowCounter) {
    ShadeCounterCell();
    if (RowCounter == last) break;
  }
}

// Shades row RowCounter from column first to column last, both included,
// counting in LoopCounter.
void ShadeRowColumns(uint8_t first, uint8_t last) {
  if (first > last) return;
  for (LoopCounter = first;; ++LoopCounter) {
    ShadeCounterCell();
    if (LoopCounter == last) break;
  }
}

}  // namespace

void SetCellAttr(unsigned cell, uint8_t attr) {
  StoreCellAttr(cell, attr);
}

void WriteCellRun(uint8_t ch, uint8_t attr, uint16_t count) {
  WriteCharRun(ch, attr, count);
}

void WriteCellOnPage(uint8_t page, uint8_t ch, uint8_t attr) {
  if (page != 0) return;
  WriteCharRun(ch, attr, 1);
}

void WriteCentred(uint8_t row, std::string_view text) {
  int n = static_cast<int>(text.size());
  int left = WindowTopLeft & 0xFF;
  int right = WindowBottomRight & 0xFF;
  uint16_t column = static_cast<uint16_t>(static_cast<uint16_t>(right - left - n + 1) >> 1) + 1;
  MoveCursor(column & 0xFF, row);
  WriteText(text);
  EndWrite();
}

void FillBackdrop() {
  MoveCursor(1, 1);
  LoopCounter = static_cast<uint8_t>(RandomBelow(17) + 1);
  WriteCellRun(FillChars[LoopCounter], CurrentAttr, 2000);
}

void DrawEmblem() {
  // The upper-left bracket's bar and the lower-right bracket's bar.
  MoveCursor(22, 3);
  WriteCellRun(UpperHalfBlock, CurrentAttr, 22);
  MoveCursor(38, 21);
  WriteCellRun(UpperHalfBlock, CurrentAttr, 23);
  // The letter's legs, one column further out on each row.
  for (LoopCounter = 0; LoopCounter <= 15; ++LoopCounter) {
    MoveCursor(38 - LoopCounter, 4 + LoopCounter);
    WriteCellRun(LowerHalfBlock, CurrentAttr, 4);
    MoveCursor(40 + LoopCounter, 4 + LoopCounter);
    WriteCellRun(LowerHalfBlock, CurrentAttr, 4);
  }
  // The cross-bar between the legs.
  MoveCursor(33, 13);
  WriteCellRun(UpperHalfBlock, CurrentAttr, 16);
  // The brackets' uprights.
  for (LoopCounter = 0; LoopCounter <= 15; ++LoopCounter) {
    MoveCursor(21, 3 + LoopCounter);
    WriteCellOnPage(0, FullBlock, CurrentAttr);
    MoveCursor(60, 5 + LoopCounter);
    WriteCellOnPage(0, FullBlock, CurrentAttr);
  }
  Pause(256);
}

void DrawShadow() {
  uint8_t left = static_cast<uint8_t>((WindowTopLeft & 0xFF) + 1);
  uint8_t top = static_cast<uint8_t>((WindowTopLeft >> 8) + 1);
  uint8_t right = static_cast<uint8_t>((WindowBottomRight & 0xFF) + 1);
  uint8_t bottom = static_cast<uint8_t>((WindowBottomRight >> 8) + 1);
  LoopCounter = static_cast<uint8_t>(right + 1);
  ShadeColumnRows(static_cast<uint8_t>(top + 1), static_cast<uint8_t>(bottom + 1));
  LoopCounter = static_cast<uint8_t>(right + 2);
  ShadeColumnRows(static_cast<uint8_t>(top + 1), static_cast<uint8_t>(bottom + 1));
  // RowCounter still holds the bottom strip's row, bottom + 1.
  ShadeRowColumns(static_cast<uint8_t>(left + 2), static_cast<uint8_t>(right + 2));
}
