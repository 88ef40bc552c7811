// The text console: an 80 x 25 colour text screen with a window, a cursor and
// its shape, a current attribute, wrapping and scrolling text output, a line
// editor and pauses. Positions given to it are 1-based, column first; the
// cursor positions it takes and gives are relative to the window.
#pragma once

#include <cstdint>
#include <string_view>

inline constexpr int ScreenColumns = 80;
inline constexpr int ScreenRows = 25;
inline constexpr int ScreenBytes = ScreenColumns * ScreenRows * 2;

// Program-wide console state.
// The screen as the colour text memory holds it: row-major cells, each a
// code-page-866 character byte followed by its attribute byte.
extern uint8_t VideoMemory[ScreenBytes];
// Attribute of text output, input echo and every cell blanked.
extern uint8_t CurrentAttr;
// Window corners, 0-based screen coordinates, column low byte, row high byte.
extern uint16_t WindowTopLeft;
extern uint16_t WindowBottomRight;
// The cursor, 0-based screen coordinates.
extern uint8_t CursorColumn;
extern uint8_t CursorRow;
// The cursor shape: high byte first scan line (bit 5 set: hidden), low byte
// last scan line.
extern uint16_t CursorShape;

// The window's edges, 1-based screen coordinates, both included.
inline int WindowLeft() {
  return (WindowTopLeft & 0xFF) + 1;
}
inline int WindowTop() {
  return (WindowTopLeft >> 8) + 1;
}
inline int WindowRight() {
  return (WindowBottomRight & 0xFF) + 1;
}
inline int WindowBottom() {
  return (WindowBottomRight >> 8) + 1;
}

// The offset in VideoMemory of the character byte of the cell at screen
// column x, row y (1-based); its attribute byte follows.
constexpr unsigned CellOffset(int x, int y) {
  return static_cast<unsigned>(((y - 1) * ScreenColumns + (x - 1)) * 2);
}

// Standard input as the line editor hands it over: one line followed by
// carriage return and line feed, InputLength bytes in all. The reading of
// numbers keeps its own place in it.
inline constexpr int InputLineLimit = 126;
extern uint8_t InputText[InputLineLimit + 2];
extern uint8_t InputLength;

void StartConsole();
void SetTextMode80x25();
void SetWindow(int x1, int y1, int x2, int y2);
void MoveCursor(int x, int y);
int CursorX();
int CursorY();
void ClearWindow();
void ClearToLineEnd();
void InsertLine();
void Pause(unsigned ms);

void WriteText(std::string_view text);
void WriteChar(uint8_t ch);
void EndLine();
void EndWrite();

// Refills the input with one typed line; what was left of the last is gone.
void ReadConsoleLine();

void SetCursorShape(uint16_t shape);
void ShowCursor();
void HideCursor();
void ResetWindowToScreen();

// Cell services beside the text output, acting on the same cells and cursor.
// Writes count copies of ch in attr from the cursor onward, row-major across
// row ends, ignoring the window and leaving the cursor; every code shows as
// its glyph. The run stops at the end of the screen.
void WriteCharRun(uint8_t ch, uint8_t attr, unsigned count);
// Stores attr into the attribute byte of the cell whose character byte lies
// at offset; the character is untouched. Offsets off the screen are ignored.
void StoreCellAttr(unsigned offset, uint8_t attr);

// Acts on a pending break: the keyboard buffer is emptied, "^C" and a line
// end are written, and the program ends with exit code 255.
void CheckBreak();

// For long computations between writes: the display takes what happened
// meanwhile (a terminal resized or resumed is redrawn, a page has its
// events), and a pending break ends the program as CheckBreak does.
void KeepScreenShownOrEndOnBreak();

// For long computations: done of count steps so far, count once it has
// ended; the display shows it beside the screen where it can.
void ShowProgress(int64_t done, int64_t count);

// Ends the program with the exit code, the terminal restored.
[[noreturn]] void EndProgram(int code);
