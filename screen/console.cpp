// The console's cell model, its output rules and its line editor. Everything
// here acts on VideoMemory and the program-wide console state; showing the
// cells and reading keys is the back end's (backend.h).
#include "screen/console.h"

#include "screen/backend.h"

uint8_t VideoMemory[ScreenBytes];
uint8_t CurrentAttr;
uint16_t WindowTopLeft;
uint16_t WindowBottomRight;
uint8_t CursorColumn;
uint8_t CursorRow;
uint16_t CursorShape;

uint8_t InputText[InputLineLimit + 2];
uint8_t InputLength;

namespace {

constexpr uint8_t Blank = 0x20;
constexpr uint8_t ModeAttr = 0x07;  // what a mode set leaves on the screen
constexpr uint16_t WholeScreenBottomRight = ((ScreenRows - 1) << 8) | (ScreenColumns - 1);

// Text appended by WriteText and WriteChar, waiting for EndLine or EndWrite.
uint8_t PendingText[512];
unsigned PendingLength;

// The cursor and the window's edges here are 0-based, as the cursor is kept.
int LeftColumn() {
  return WindowLeft() - 1;
}
int TopRow() {
  return WindowTop() - 1;
}
int RightColumn() {
  return WindowRight() - 1;
}
int BottomRow() {
  return WindowBottom() - 1;
}

uint8_t* CellAt(int column, int row) {
  return &VideoMemory[CellOffset(column + 1, row + 1)];
}

void BlankCells(int row, int fromColumn, int toColumn) {
  for (int column = fromColumn; column <= toColumn; ++column) {
    uint8_t* cell = CellAt(column, row);
    cell[0] = Blank;
    cell[1] = CurrentAttr;
  }
}

void CopyRowInWindow(int fromRow, int toRow) {
  int width = RightColumn() - LeftColumn() + 1;
  const uint8_t* from = CellAt(LeftColumn(), fromRow);
  uint8_t* to = CellAt(LeftColumn(), toRow);
  for (int i = 0; i < width * 2; ++i) to[i] = from[i];
}

void ScrollWindowUp() {
  for (int row = TopRow(); row < BottomRow(); ++row) CopyRowInWindow(row + 1, row);
  BlankCells(BottomRow(), LeftColumn(), RightColumn());
}

void MoveDownOneRow() {
  if (CursorRow < BottomRow())
    ++CursorRow;
  else
    ScrollWindowUp();
}

// One byte of output at the cursor, under the output rules.
void PutByte(uint8_t byte) {
  switch (byte) {
    case 13:
      CursorColumn = LeftColumn();
      return;
    case 10:
      MoveDownOneRow();
      return;
    case 8:
      if (CursorColumn > LeftColumn()) --CursorColumn;
      return;
    case 7:
      BackendBeep();
      return;
    default:
      break;
  }
  uint8_t* cell = CellAt(CursorColumn, CursorRow);
  cell[0] = byte;
  cell[1] = CurrentAttr;
  if (CursorColumn < RightColumn()) {
    ++CursorColumn;
  } else {
    CursorColumn = LeftColumn();
    MoveDownOneRow();
  }
}

void PutPendingText() {
  for (unsigned i = 0; i < PendingLength; ++i) PutByte(PendingText[i]);
  PendingLength = 0;
}

void AppendPending(uint8_t byte) {
  if (PendingLength == sizeof PendingText) PutPendingText();
  PendingText[PendingLength++] = byte;
}

// The hand-over at the end of a write: the text goes on the screen, the
// screen is brought up to date, and a pending break is acted on.
void HandOverOutput() {
  PutPendingText();
  BackendPresent();
  CheckBreak();
}

// Echoed characters stand in consecutive cells of the window, wrapped and
// scrolled as the output rules put them, so the last one is in the cell
// before the cursor, at the end of the row above when the cursor is at the
// left column. It is blanked in the current attribute and the cursor moves
// there. At the top row of a window of one row the character has scrolled
// away, and the cursor stays.
void EraseLastTyped() {
  if (CursorColumn > LeftColumn()) {
    --CursorColumn;
  } else if (CursorRow > TopRow()) {
    --CursorRow;
    CursorColumn = RightColumn();
  } else {
    return;
  }
  uint8_t* cell = CellAt(CursorColumn, CursorRow);
  cell[0] = Blank;
  cell[1] = CurrentAttr;
}

}  // namespace

void StartConsole() {
  CurrentAttr = ModeAttr;
  PendingLength = 0;
  InputLength = 0;
  SetTextMode80x25();
  BackendStart();
}

void SetTextMode80x25() {
  for (int i = 0; i < ScreenBytes; i += 2) {
    VideoMemory[i] = Blank;
    VideoMemory[i + 1] = ModeAttr;
  }
  WindowTopLeft = 0;
  WindowBottomRight = WholeScreenBottomRight;
  CursorColumn = 0;
  CursorRow = 0;
  CursorShape = UnderlineCursorShape;
}

void SetWindow(int x1, int y1, int x2, int y2) {
  if (x1 < 1 || x1 > x2 || x2 > ScreenColumns || y1 < 1 || y1 > y2 || y2 > ScreenRows) return;
  WindowTopLeft = static_cast<uint16_t>(((y1 - 1) << 8) | (x1 - 1));
  WindowBottomRight = static_cast<uint16_t>(((y2 - 1) << 8) | (x2 - 1));
  CursorColumn = static_cast<uint8_t>(x1 - 1);
  CursorRow = static_cast<uint8_t>(y1 - 1);
}

void MoveCursor(int x, int y) {
  int column = LeftColumn() + x - 1;
  int row = TopRow() + y - 1;
  if (x < 1 || y < 1 || column > RightColumn() || row > BottomRow()) return;
  CursorColumn = static_cast<uint8_t>(column);
  CursorRow = static_cast<uint8_t>(row);
}

int CursorX() {
  return CursorColumn - LeftColumn() + 1;
}
int CursorY() {
  return CursorRow - TopRow() + 1;
}

void ClearWindow() {
  for (int row = TopRow(); row <= BottomRow(); ++row) BlankCells(row, LeftColumn(), RightColumn());
  CursorColumn = static_cast<uint8_t>(LeftColumn());
  CursorRow = static_cast<uint8_t>(TopRow());
}

void ClearToLineEnd() {
  BlankCells(CursorRow, CursorColumn, RightColumn());
}

void InsertLine() {
  for (int row = BottomRow(); row > CursorRow; --row) CopyRowInWindow(row - 1, row);
  BlankCells(CursorRow, LeftColumn(), RightColumn());
}

void Pause(unsigned ms) {
  BackendPresent();
  BackendPause(ms);
  CheckBreak();
}

void WriteText(std::string_view text) {
  if (text.size() > 255) text = text.substr(0, 255);  // a short string
  for (char ch : text) AppendPending(static_cast<uint8_t>(ch));
}

void WriteChar(uint8_t ch) {
  AppendPending(ch);
}

void EndLine() {
  AppendPending(13);
  AppendPending(10);
  HandOverOutput();
}

void EndWrite() {
  HandOverOutput();
}

void ReadConsoleLine() {
  unsigned typed = 0;
  for (;;) {
    BackendPresent();
    int key = BackendReadKey();
    CheckBreak();
    if (key == KeyEnter) {
      PutByte(13);
      PutByte(10);
      InputText[typed] = 13;
      InputText[typed + 1] = 10;
      InputLength = static_cast<uint8_t>(typed + 2);
      BackendPresent();
      return;
    }
    if (key == KeyBackspace && typed > 0) {
      --typed;
      EraseLastTyped();
    } else if (key == KeyEscape) {
      for (; typed > 0; --typed) EraseLastTyped();
    } else if (key >= 32 && key <= 255 && typed < InputLineLimit) {
      InputText[typed++] = static_cast<uint8_t>(key);
      PutByte(static_cast<uint8_t>(key));
    }
  }
}

void SetCursorShape(uint16_t shape) {
  CursorShape = shape;
}
void ShowCursor() {
  SetCursorShape(UnderlineCursorShape);
}
void HideCursor() {
  SetCursorShape(HiddenCursorShape);
}

void ResetWindowToScreen() {
  WindowTopLeft = 0x0000;
  WindowBottomRight = WholeScreenBottomRight;
}

void WriteCharRun(uint8_t ch, uint8_t attr, unsigned count) {
  unsigned offset = CellOffset(CursorColumn + 1, CursorRow + 1);
  for (; count > 0 && offset < ScreenBytes; --count, offset += 2) {
    VideoMemory[offset] = ch;
    VideoMemory[offset + 1] = attr;
  }
}

void StoreCellAttr(unsigned offset, uint8_t attr) {
  if (offset + 1 < ScreenBytes) VideoMemory[offset + 1] = attr;
}

void CheckBreak() {
  if (!BackendBreakPending()) return;
  BackendDiscardInput();
  PendingLength = 0;
  PutByte('^');
  PutByte('C');
  PutByte(13);
  PutByte(10);
  EndProgram(255);
}

void KeepScreenShownOrEndOnBreak() {
  BackendHandlePendingEvents();
  CheckBreak();
}

void ShowProgress(int64_t done, int64_t count) {
  BackendShowProgress(done, count);
}

void EndProgram(int code) {
  BackendPresent();
  BackendExit(code);
}
