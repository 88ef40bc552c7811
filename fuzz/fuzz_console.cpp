// The console's output rules under any sequence of windows, cursor moves,
// writes, clearing, line insertion and direct cell writes.
//
// Rules, after every operation:
// - The window is a valid rectangle of the screen and the cursor lies in it.
// - Text output, clearing and line insertion change no cell outside the
//   window; clearing blanks the whole window in the attribute and homes the
//   cursor; clearing to the line end and line insertion leave the cursor.
// - A character run changes exactly the cells from the cursor on, as many
//   as asked and no further than the screen's end, and leaves the cursor;
//   an attribute store changes at most the one byte.
// - Nothing is written past the screen (AddressSanitizer guards the cells).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

constexpr int Cells = ScreenColumns * ScreenRows;
// Operations taken from one input; longer inputs add nothing but time.
constexpr int MaxOperations = 64;

bool InsideWindow(int cell) {
  const int x = cell % ScreenColumns + 1;
  const int y = cell / ScreenColumns + 1;
  return x >= WindowLeft() && x <= WindowRight() && y >= WindowTop() && y <= WindowBottom();
}

bool CellUnchanged(const uint8_t* before, int cell) {
  return std::memcmp(&VideoMemory[cell * 2], &before[cell * 2], 2) == 0;
}

void CheckWindowAndCursor() {
  FUZZ_CHECK(WindowLeft() <= WindowRight() && WindowRight() <= ScreenColumns);
  FUZZ_CHECK(WindowTop() <= WindowBottom() && WindowBottom() <= ScreenRows);
  FUZZ_CHECK(CursorColumn + 1 >= WindowLeft() && CursorColumn + 1 <= WindowRight());
  FUZZ_CHECK(CursorRow + 1 >= WindowTop() && CursorRow + 1 <= WindowBottom());
}

void CheckOutsideUnchanged(const uint8_t* before) {
  for (int cell = 0; cell < Cells; ++cell)
    if (!InsideWindow(cell)) FUZZ_CHECK(CellUnchanged(before, cell));
}

enum Operation : uint8_t {
  OpSetWindow,
  OpMoveCursor,
  OpWriteText,
  OpWriteChar,
  OpEndWrite,
  OpEndLine,
  OpClearWindow,
  OpClearToLineEnd,
  OpInsertLine,
  OpWriteCharRun,
  OpStoreCellAttr,
  OpSetAttr,
  OpResetWindowToScreen,
  OpCount
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  HeadlessStart();
  uint8_t before[ScreenBytes];

  for (int done = 0; done < MaxOperations && input.remaining_bytes() > 0; ++done) {
    std::memcpy(before, VideoMemory, sizeof before);
    const uint8_t column = CursorColumn;
    const uint8_t row = CursorRow;
    const int cursorCell = row * ScreenColumns + column;
    switch (input.ConsumeIntegralInRange<uint8_t>(0, OpCount - 1)) {
      case OpSetWindow: {
        const int x1 = input.ConsumeIntegralInRange(-1, 82);
        const int y1 = input.ConsumeIntegralInRange(-1, 27);
        const int x2 = input.ConsumeIntegralInRange(-1, 82);
        const int y2 = input.ConsumeIntegralInRange(-1, 27);
        SetWindow(x1, y1, x2, y2);
        FUZZ_CHECK(std::memcmp(before, VideoMemory, sizeof before) == 0);
        break;
      }
      case OpMoveCursor:
        MoveCursor(input.ConsumeIntegralInRange(-1, 82), input.ConsumeIntegralInRange(-1, 27));
        FUZZ_CHECK(std::memcmp(before, VideoMemory, sizeof before) == 0);
        break;
      case OpWriteText: {
        const std::string text = input.ConsumeRandomLengthString(300);
        WriteText(text);
        CheckOutsideUnchanged(before);
        break;
      }
      case OpWriteChar:
        WriteChar(input.ConsumeIntegral<uint8_t>());
        CheckOutsideUnchanged(before);
        break;
      case OpEndWrite:
        EndWrite();
        CheckOutsideUnchanged(before);
        break;
      case OpEndLine:
        EndLine();
        CheckOutsideUnchanged(before);
        break;
      case OpClearWindow:
        ClearWindow();
        CheckOutsideUnchanged(before);
        for (int cell = 0; cell < Cells; ++cell)
          if (InsideWindow(cell))
            FUZZ_CHECK(VideoMemory[cell * 2] == ' ' && VideoMemory[cell * 2 + 1] == CurrentAttr);
        FUZZ_CHECK(CursorColumn + 1 == WindowLeft() && CursorRow + 1 == WindowTop());
        break;
      case OpClearToLineEnd:
        ClearToLineEnd();
        CheckOutsideUnchanged(before);
        FUZZ_CHECK(CursorColumn == column && CursorRow == row);
        break;
      case OpInsertLine:
        InsertLine();
        CheckOutsideUnchanged(before);
        FUZZ_CHECK(CursorColumn == column && CursorRow == row);
        for (int x = WindowLeft(); x <= WindowRight(); ++x)
          FUZZ_CHECK(VideoMemory[CellOffset(x, row + 1)] == ' ');
        break;
      case OpWriteCharRun: {
        const uint8_t ch = input.ConsumeIntegral<uint8_t>();
        const uint8_t attr = input.ConsumeIntegral<uint8_t>();
        const unsigned count = input.ConsumeIntegralInRange(0u, 2100u);
        WriteCharRun(ch, attr, count);
        FUZZ_CHECK(CursorColumn == column && CursorRow == row);
        for (int cell = 0; cell < Cells; ++cell) {
          if (cell >= cursorCell && static_cast<unsigned>(cell - cursorCell) < count)
            FUZZ_CHECK(VideoMemory[cell * 2] == ch && VideoMemory[cell * 2 + 1] == attr);
          else
            FUZZ_CHECK(CellUnchanged(before, cell));
        }
        break;
      }
      case OpStoreCellAttr: {
        const unsigned offset = input.ConsumeIntegralInRange(0u, 2u * ScreenBytes);
        const uint8_t attr = input.ConsumeIntegral<uint8_t>();
        StoreCellAttr(offset, attr);
        for (unsigned i = 0; i < ScreenBytes; ++i)
          if (i != offset + 1) FUZZ_CHECK(VideoMemory[i] == before[i]);
        FUZZ_CHECK(CursorColumn == column && CursorRow == row);
        break;
      }
      case OpSetAttr:
        CurrentAttr = input.ConsumeIntegral<uint8_t>();
        break;
      case OpResetWindowToScreen:
        ResetWindowToScreen();
        FUZZ_CHECK(CursorColumn == column && CursorRow == row);
        break;
      default:
        break;
    }
    CheckWindowAndCursor();
  }
  EndWrite();
  CheckWindowAndCursor();
  return 0;
}
