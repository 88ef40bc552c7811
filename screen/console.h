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

// The cursor shapes the program sets: an underline on scan lines 6 and 7,
// and none, bit 5 of the first scan line alone.
inline constexpr uint16_t UnderlineCursorShape = 0x0607;
inline constexpr uint16_t HiddenCursorShape = 0x2000;
// Whether a cursor shape shows the cursor: its hiding bit is clear.
constexpr bool ShowsCursor(uint16_t shape) {
  return (shape & HiddenCursorShape) == 0;
}

// A rectangle of the screen, as windows are given: its edges, 1-based
// screen coordinates, both included.
struct Rect {
  int left, top, right, bottom;
};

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

// Sets the console up and hands the display to the back end: the screen
// blank, the window the whole screen, no input. Runs before anything else
// of the console.
void StartConsole();
// Video mode 3: every cell a light grey blank, the window the whole screen,
// the cursor at the top left in the underline shape.
void SetTextMode80x25();
// Sets the window to columns x1 to x2 and rows y1 to y2 (screen
// coordinates) and puts the cursor in its top-left cell; a window not
// within the screen, or with its corners swapped, is ignored.
void SetWindow(int x1, int y1, int x2, int y2);
inline void SetWindow(const Rect& window) {
  SetWindow(window.left, window.top, window.right, window.bottom);
}
// Moves the cursor to column x, row y of the window; a place outside the
// window is ignored.
void MoveCursor(int x, int y);
// The cursor's column and row in the window.
int CursorX();
int CursorY();
// Blanks the window in CurrentAttr; the cursor goes to its top-left cell.
void ClearWindow();
// Blanks the cursor's row from the cursor to the window's right edge in
// CurrentAttr; the cursor stays.
void ClearToLineEnd();
// Moves the window's rows from the cursor's down one, the bottom row lost,
// and blanks the cursor's row in CurrentAttr; the cursor stays.
void InsertLine();
// Brings the display up to date and waits about ms milliseconds; a break
// key pressed meanwhile ends the wait, and the program as CheckBreak does.
void Pause(unsigned ms);

// Text output. WriteText (its first 255 bytes, a short string) and
// WriteChar append to the pending text. EndLine appends a carriage return
// and a line feed; then EndLine and EndWrite put the pending text on the
// screen in CurrentAttr, bring the display up to date and act on a pending
// break. On the screen, 13 returns to the window's left edge, 10 goes down
// a row, scrolling the window up at its bottom, 8 goes back a column but
// not past the left edge, 7 beeps, and any other byte is stored at the
// cursor, which wraps at the window's right edge. Every write ends with
// EndLine or EndWrite.
void WriteText(std::string_view text);
void WriteChar(uint8_t ch);
void EndLine();
void EndWrite();

// Refills the input with one typed line; what was left of the last is gone.
// Characters 32 to 255 are echoed at the cursor as text output puts them,
// up to InputLineLimit; Backspace erases the last, Esc all of them, and
// Enter echoes a line end and ends the line. The break key ends the
// program as CheckBreak does.
void ReadConsoleLine();

// Sets the cursor's shape (CursorShape).
void SetCursorShape(uint16_t shape);
// The cursor as an underline (UnderlineCursorShape), or none
// (HiddenCursorShape).
void ShowCursor();
void HideCursor();
// The window becomes the whole screen, the cursor staying where it is, so
// that its window position is its screen position.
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
