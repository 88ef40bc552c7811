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

// Shades the cell at screen column x, row y (1-based) unless it lies off
// the screen.
void ShadeCell(uint8_t x, uint8_t y) {
  if (x > ScreenColumns || y > ScreenRows) return;
  SetCellAttr(CellOffset(x, y), ShadowAttr);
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
  if (text.size() > 255) text = text.substr(0, 255);  // a short string
  int n = static_cast<int>(text.size());
  uint16_t column =
      static_cast<uint16_t>(static_cast<uint16_t>(WindowRight() - WindowLeft() - n + 1) >> 1) + 1;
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
  const auto left = static_cast<uint8_t>(WindowLeft());
  const auto top = static_cast<uint8_t>(WindowTop());
  const auto right = static_cast<uint8_t>(WindowRight());
  const auto bottom = static_cast<uint8_t>(WindowBottom());
  // The two columns to the right, one row lower than the window.
  LoopCounter = static_cast<uint8_t>(right + 1);
  for (RowCounter = top + 1; RowCounter <= bottom + 1; ++RowCounter)
    ShadeCell(LoopCounter, RowCounter);
  LoopCounter = static_cast<uint8_t>(right + 2);
  for (RowCounter = top + 1; RowCounter <= bottom + 1; ++RowCounter)
    ShadeCell(LoopCounter, RowCounter);
  // The strip below, two columns further right than the window.
  RowCounter = static_cast<uint8_t>(bottom + 1);
  for (LoopCounter = left + 2; LoopCounter <= right + 2; ++LoopCounter)
    ShadeCell(LoopCounter, RowCounter);
}
