/*
 * Draws the text screen into a Windows console as cells of character and attribute, through
 * console calls rather than a byte stream. Window holds where the picture lies and what was last
 * written, so presenting sends cells or cursor settings only when they differ. Starting blanks the
 * area and marks both records unknown, which makes the next present write everything afresh.
 */
#include "screen/windows/cell_output.h"

#include <windows.h>

#include <cstring>
#include <string_view>

#include "screen/byte_display.h"
#include "screen/console.h"
#include "screen/cp866.h"
#include "screen/size_notice.h"
#include "screen/windows/console_state.h"

namespace {

// The cell output's notice, its lines at the window's top left.
void ShowNoticeCells() {
  Buffer& notice = Display.frame;
  // The frame buffer is only borrowed to compose the text: its old length is put back at the end,
  // so the notice is not left in the frame.
  const size_t before = notice.length;
  AppendSizeNotice(notice, Window.columns, Window.rows);
  std::string_view text(reinterpret_cast<const char*>(notice.bytes) + before,
                        notice.length - before);
  for (SHORT row = 0; !text.empty(); ++row) {
    const size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    wchar_t units[256];
    // Gives 0 for an empty line or one that does not fit in units; nothing is written then, but
    // the row still advances.
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), units, 256);
    DWORD written;
    const COORD at = {Window.left, static_cast<SHORT>(Window.top + row)};
    if (count > 0) WriteConsoleOutputCharacterW(Console.output, units, count, at, &written);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  notice.length = before;
  const CONSOLE_CURSOR_INFO hidden = {Console.found.cursor.dwSize, FALSE};
  SetConsoleCursorInfo(Console.output, &hidden);
  // The cursor was hidden behind the record's back, so the next present must set it again.
  Window.cursorKnown = false;
}

}  // namespace

void StartCells() {
  for (int row = 0; row < Window.rows; ++row) {
    const COORD at = {Window.left, static_cast<SHORT>(Window.top + row)};
    DWORD done;
    FillConsoleOutputCharacterW(Console.output, L' ', static_cast<DWORD>(Window.columns), at,
                                &done);
    FillConsoleOutputAttribute(Console.output, Console.found.attributes,
                               static_cast<DWORD>(Window.columns), at, &done);
  }
  Window.writtenKnown = false;
  Window.cursorKnown = false;
  if (Display.tooSmall) ShowNoticeCells();
}

bool PresentCells() {
  CHAR_INFO cells[ScreenColumns * ScreenRows];
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(Cp866Glyphs[VideoMemory[2 * i]]);
    cells[i].Attributes = VideoMemory[2 * i + 1];
  }
  if (!Window.writtenKnown || std::memcmp(cells, Window.written, sizeof cells) != 0) {
    // The rectangle's right and bottom edges are inclusive, hence the - 1.
    SMALL_RECT area = {Window.left, Window.top, static_cast<SHORT>(Window.left + ScreenColumns - 1),
                       static_cast<SHORT>(Window.top + ScreenRows - 1)};
    // On failure the record of written cells stays as it was, so a later call tries again.
    if (!WriteConsoleOutputW(Console.output, cells, {ScreenColumns, ScreenRows}, {0, 0}, &area))
      return false;
    std::memcpy(Window.written, cells, sizeof cells);
    Window.writtenKnown = true;
  }
  // The shape's scan lines, of the eight of a text-mode cell, as a share of
  // the cell; bit 5 of the first hides it.
  const int first = (CursorShape >> 8) & 0x1F, last = CursorShape & 0x1F;
  // For a shape of 0x0607, first is 6 and last is 7: 2 lines of 8 give 25 percent. The result is
  // then held to 1 to 100, the range the console accepts, even when last is below first and the
  // cursor is hidden.
  const int share = (last - first + 1) * 100 / 8;
  const CONSOLE_CURSOR_INFO cursor = {static_cast<DWORD>(share < 1     ? 1
                                                         : share > 100 ? 100
                                                                       : share),
                                      ShowsCursor(CursorShape) && last >= first};
  const COORD at = {static_cast<SHORT>(Window.left + CursorColumn),
                    static_cast<SHORT>(Window.top + CursorRow)};
  if (!Window.cursorKnown || at.X != Window.cursorAt.X || at.Y != Window.cursorAt.Y)
    SetConsoleCursorPosition(Console.output, at);
  if (!Window.cursorKnown || cursor.dwSize != Window.cursorShown.dwSize ||
      cursor.bVisible != Window.cursorShown.bVisible)
    SetConsoleCursorInfo(Console.output, &cursor);
  Window.cursorAt = at;
  Window.cursorShown = cursor;
  Window.cursorKnown = true;
  return true;
}
