// The console's back end in a Windows console: the console window of
// Windows 10 (1809) and later, or Windows Terminal. The screen is the
// top-left 80 x 25 of the console's window, brought up to date by the
// renderer in one write per frame, with virtual terminal processing on and
// the output code page UTF-8; keys are the console's key records, turned by
// screen/console_keys.h into the bytes a terminal would send and fed to the
// key decoder. The console's modes, code pages, cursor and title are taken
// at the start and given back on every way out: the normal end, failed
// input and output, the break key, and the console's own close, logoff and
// shutdown events, which reach the program through its control handler.
//
// A console that takes the virtual terminal mode but does not act on the
// sequences (Wine's, which shows them as text) is found by a probe at the
// start, and gets the same cells through the console's cell output instead:
// each frame one WriteConsoleOutputW of the 80 x 25 cells, whose attribute
// bytes the console takes as they are (its colour bits are the text mode's),
// and the cursor set through the console's own calls. A console that does
// not take the mode at all (before Windows 10) gets a one-line message.
//
// Everything runs on the program's thread but the control handler, which
// the system runs on a thread of its own: Ctrl-Break sets a flag and wakes
// the waits through an event, as a signal does on a terminal; the ending
// events take the lock that every frame is written under, give the console
// back and end the program. Ctrl-C is a key record like any other, since
// the console's processed input is off; a long computation looks at the
// records now and then, so that it is the break key there too. The waits
// wait on the input handle and the event, with a deadline; they look at
// the window's size at least every ResizeLookMs, since the classic console
// reports a change of its buffer but not one of its window alone.
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "screen/backend.h"
#include "screen/console.h"
#include "screen/console_keys.h"
#include "screen/cp866.h"
#include "screen/keys.h"
#include "screen/render.h"
#include "screen/size_notice.h"

namespace {

constexpr char NoConsoleMessage[] =
    "accrue: нужна консоль: стандартный ввод и вывод должны быть консолью Windows\n";
constexpr char NoEventMessage[] = "accrue: не удалось подготовить консоль\n";
constexpr char NoVirtualTerminalMessage[] =
    "accrue: консоль не принимает управляющих последовательностей: нужна Windows 10 "
    "(версия 1809) или новее\n";

// What the console does of the sequences beyond the baseline, as Microsoft
// documents them for Windows 10 1809: ECH, scroll regions with lines
// inserted and deleted, 24-bit colours, the cursor shapes of DECSCUSR. The
// background of erased cells, REP and synchronized output are left out.
constexpr TerminalCaps WindowsConsoleCaps = {
    .backgroundErase = false,
    .eraseCharacters = true,
    .repeatCharacter = false,
    .shiftRows = true,
    .truecolor = true,
    .cursorShape = CursorShapes::Decscusr,
    .synchronized = false,
};

// The console as the program runs it: no line input, echo or processed
// input (Ctrl-C is a key), window size events; output as a terminal does
// it, a line feed only a line feed and the wrap at the last column held
// until the next character.
constexpr DWORD KeptInputModes =
    ENABLE_EXTENDED_FLAGS | ENABLE_QUICK_EDIT_MODE | ENABLE_INSERT_MODE;
constexpr DWORD ProgramInputMode = ENABLE_WINDOW_INPUT;
constexpr DWORD ProgramOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                    DISABLE_NEWLINE_AUTO_RETURN;

// How long the give-back waits for a frame being written to end.
constexpr DWORD GiveBackMs = 500;
// The waits look at the window's size at least this often.
constexpr DWORD ResizeLookMs = 200;
// A long computation looks at the typed keys at most this often.
constexpr int64_t InputLookEveryNs = 20000000;
// A computation shows its progress in the title once it has run this long,
// and changes it at most this often.
constexpr int64_t ProgressAfterNs = 1000000000;
constexpr int64_t ProgressEveryNs = 250000000;
// Windows' own exit code for a console program ended by a control event.
constexpr UINT ControlEventExitCode = 0xC000013A;

// The console as found at the start, given back on every way out.
struct FoundConsole {
  DWORD inputMode, outputMode;
  UINT inputCodePage, outputCodePage;
  CONSOLE_CURSOR_INFO cursor;
  WORD attributes;      // of text written without colours
  wchar_t title[1024];  // empty where it could not be read
  bool titleRead;
};

// The console and what the program has made of it.
struct ConsoleState {
  HANDLE input, output;
  FoundConsole found;
  volatile LONG taken;  // the console's modes are the program's: there is something to give back
  HANDLE lock;          // held while a frame is written or the console given back
};

// What the control handler and the key records report to the waits.
struct EventReports {
  volatile LONG breakPressed;  // the break key, not yet acted on
  volatile LONG resized;       // the window's size may have changed
  HANDLE wake;                 // set by the control handler: a wait ends
};

// The display and what the program has sent to it.
struct DisplayState {
  bool cells;                   // the console's cell output, not the sequences
  RenderState shown;            // what the console shows, as the renderer knows it
  Buffer frame;                 // the bytes of the update being made
  int columns = ScreenColumns;  // the window's size, last measured
  int rows = ScreenRows;
  SHORT left, top;    // the window's top-left cell in the console's buffer
  bool tooSmall;      // the screen does not fit: only the notice shows
  bool pictureShown;  // anything of the program's is on the display
  int bellsPending;   // beeps to send with the next update
  CHAR_INFO written[ScreenColumns * ScreenRows];  // the cell output's last frame
  bool writtenKnown;                              // false: the next frame is written whole
  COORD cursorAt;                                 // the cell output's cursor, as last set
  CONSOLE_CURSOR_INFO cursorShown;
  bool cursorKnown;
};

// Key records made into bytes and not yet made into keys.
struct KeyboardState {
  ConsoleKeyReader records;  // a character half read
  KeyDecoder decoder;        // the escape sequence in progress, if any
  uint8_t bytes[1024];
  size_t length;       // bytes in it
  size_t pos;          // the next byte to decode
  int64_t lookedNs;    // program time a computation last looked at the records
  int64_t measuredNs;  // program time the window's size was last looked at
};

// Program time: the performance counter less the time the program was held
// by a window too small for the screen. Pauses are measured in it.
struct PauseClock {
  int64_t frequency;  // counts a second
  int64_t heldNs;     // time held, all told
  int64_t pauseFrom;  // the last pause's deadline, the end of the last key wait, or the start
};

// The console's title shows how far a long computation has come; the title
// found is shown again after it.
struct TitleState {
  bool shown;              // the progress stands in the title
  int64_t startedNs = -1;  // program time of the computation's first report, or -1
  long startedDone;        // the steps done by then
  int64_t shownNs;         // program time the title was last set
};

ConsoleState Console;
EventReports Reports;
DisplayState Display;
KeyboardState Keyboard;
PauseClock Clock;
TitleState Title;

int64_t MonotonicNs() {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  const int64_t seconds = now.QuadPart / Clock.frequency;
  const int64_t rest = now.QuadPart % Clock.frequency;
  return seconds * 1000000000 + rest * 1000000000 / Clock.frequency;
}

int64_t ProgramNs() {
  return MonotonicNs() - Clock.heldNs;
}

// Writes all the bytes; false where the output failed.
bool WriteAll(HANDLE handle, const void* bytes, size_t length) {
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    DWORD written = 0;
    const DWORD chunk = length > 65536 ? 65536 : static_cast<DWORD>(length);
    if (!WriteFile(handle, next, chunk, &written, nullptr) || written == 0) return false;
    next += written;
    length -= written;
  }
  return true;
}

// A message in UTF-8 on standard error: to a console as its characters,
// whatever its code page; elsewhere as the bytes.
void WriteMessage(const char* message) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const int length = static_cast<int>(std::strlen(message));
  if (GetConsoleMode(error, &mode)) {
    wchar_t text[512];
    const int units = MultiByteToWideChar(CP_UTF8, 0, message, length, text, 512);
    DWORD written;
    if (units > 0) WriteConsoleW(error, text, static_cast<DWORD>(units), &written, nullptr);
    return;
  }
  WriteAll(error, message, static_cast<size_t>(length));
}

void TakeLock(DWORD ms) {
  WaitForSingleObject(Console.lock, ms);  // an abandoned lock is taken too
}

void DropLock() {
  ReleaseMutex(Console.lock);
}

// Gives the console back as it was found; does nothing when it is not the
// program's. The cursor goes where the shell is to go on: at the program's
// own cursor when the program ended normally (the start of the bottom
// row), otherwise on a line of its own below the picture; while the size
// notice stands, on the line after it; before anything was drawn, where it
// is. Called with the lock held.
void GiveConsoleBack(bool atProgramCursor) {
  if (InterlockedExchange(&Console.taken, 0) == 0) return;
  const bool below = !atProgramCursor || Display.tooSmall;
  if (!Display.cells && Display.pictureShown) {
    char bytes[64 + TerminalEndLongest];
    int length = 0;
    if (Display.tooSmall) {
      length = std::snprintf(bytes, 64, "\x18\x1b[r\r\n");
    } else {
      length =
          std::snprintf(bytes, 64, "\x18\x1b[r\x1b[%d;%dH%s", below ? ScreenRows : CursorRow + 1,
                        below ? 1 : CursorColumn + 1, below ? "\n" : "");
    }
    length += static_cast<int>(TerminalEndBytes(WindowsConsoleCaps, bytes + length));
    WriteAll(Console.output, bytes, static_cast<size_t>(length));
  } else if (Display.pictureShown) {
    const int row = Display.tooSmall ? 0 : below ? ScreenRows - 1 : CursorRow;
    COORD at = {static_cast<SHORT>(Display.left + (below ? 0 : CursorColumn)),
                static_cast<SHORT>(Display.top + row)};
    SetConsoleCursorPosition(Console.output, at);
    if (below) WriteAll(Console.output, "\r\n", 2);
  }
  const FoundConsole& found = Console.found;
  SetConsoleMode(Console.output, found.outputMode);
  SetConsoleMode(Console.input, found.inputMode);
  SetConsoleCP(found.inputCodePage);
  SetConsoleOutputCP(found.outputCodePage);
  SetConsoleCursorInfo(Console.output, &found.cursor);
  if (found.titleRead) SetConsoleTitleW(found.title);
}

// Every way out of the program in the console passes here.
[[noreturn]] void LeaveProgram(int code) {
  TakeLock(INFINITE);
  GiveConsoleBack(code == 0);
  std::exit(code);
}

// The system's thread for the console's events. Ctrl-Break (and a Ctrl-C
// that another program sends) is the break key; the window closed, a
// logoff or a shutdown give the console back and end the program, within
// the time the system allows, as Windows ends a program that has no
// handler for them.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterlockedExchange(&Reports.breakPressed, 1);
      SetEvent(Reports.wake);
      return TRUE;
    default:
      TakeLock(GiveBackMs);
      GiveConsoleBack(false);
      ExitProcess(ControlEventExitCode);
  }
}

// The window's size and place in the console's buffer; a console that does
// not tell is taken as large enough. True where it changed.
bool MeasureWindow() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  int columns = ScreenColumns, rows = ScreenRows;
  SHORT left = 0, top = 0;
  if (GetConsoleScreenBufferInfo(Console.output, &info)) {
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    left = info.srWindow.Left;
    top = info.srWindow.Top;
  }
  // The sequences address the window wherever it stands; the cell output
  // writes into the buffer at its place.
  const bool moved = Display.cells && (left != Display.left || top != Display.top);
  const bool changed = moved || columns != Display.columns || rows != Display.rows;
  Display.columns = columns;
  Display.rows = rows;
  Display.left = left;
  Display.top = top;
  Display.tooSmall = columns < ScreenColumns || rows < ScreenRows;
  Keyboard.measuredNs = ProgramNs();
  return changed;
}

void MeasureWindowIfDue() {
  if (ProgramNs() - Keyboard.measuredNs < int64_t{ResizeLookMs} * 1000000) return;
  if (MeasureWindow()) InterlockedExchange(&Reports.resized, 1);
}

// A Ctrl-C among the records not yet read, looked for without reading
// them: the keys typed before it wait for room.
void LookForBreakAhead() {
  INPUT_RECORD records[64];
  DWORD count = 0;
  if (!PeekConsoleInputW(Console.input, records, 64, &count)) return;
  for (DWORD i = 0; i < count; ++i) {
    const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
    if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar == 3)
      InterlockedExchange(&Reports.breakPressed, 1);
  }
}

void TakeRecord(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    InterlockedExchange(&Reports.resized, 1);
    return;
  }
  if (record.EventType != KEY_EVENT) return;  // mouse, focus and menu events
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const ConsoleKeyEvent event = {key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode,
                                 static_cast<char16_t>(key.uChar.UnicodeChar)};
  const ConsoleKeyBytes bytes = BytesOfConsoleKey(Keyboard.records, event);
  if (bytes.breakPressed) InterlockedExchange(&Reports.breakPressed, 1);
  std::memcpy(Keyboard.bytes + Keyboard.length, bytes.bytes, bytes.length);
  Keyboard.length += bytes.length;
}

// Reads the records that have come, without waiting: keys into the bytes
// still to decode, as far as there is room; a failure ends the program.
void ReadRecords() {
  if (Keyboard.pos > 0) {
    std::memmove(Keyboard.bytes, Keyboard.bytes + Keyboard.pos, Keyboard.length - Keyboard.pos);
    Keyboard.length -= Keyboard.pos;
    Keyboard.pos = 0;
  }
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(Console.input, &waiting)) LeaveProgram(1);
    if (waiting == 0) return;
    const size_t room = (sizeof Keyboard.bytes - Keyboard.length) / ConsoleKeyBytesLongest;
    if (room == 0) {
      LookForBreakAhead();
      return;
    }
    INPUT_RECORD records[16];
    DWORD count = 0;
    const DWORD wanted = static_cast<DWORD>(room < 16 ? room : 16);
    if (!ReadConsoleInputW(Console.input, records, wanted, &count)) LeaveProgram(1);
    for (DWORD i = 0; i < count; ++i) TakeRecord(records[i]);
  }
}

bool RoomForRecords() {
  return sizeof Keyboard.bytes - (Keyboard.length - Keyboard.pos) >= ConsoleKeyBytesLongest;
}

// Waits up to ms for a record, the control handler or the time to look at
// the window's size; takes what came. The input handle is left out where
// there is no room for its records, which would keep it signalled.
void WaitForInput(DWORD ms) {
  const HANDLE handles[2] = {Reports.wake, Console.input};
  const DWORD count = RoomForRecords() ? 2 : 1;
  const DWORD woken =
      WaitForMultipleObjects(count, handles, FALSE, ms < ResizeLookMs ? ms : ResizeLookMs);
  if (woken == WAIT_FAILED) LeaveProgram(1);
  if (woken == WAIT_OBJECT_0 + 1) ReadRecords();
  MeasureWindowIfDue();
}

// The cell output's notice, its lines at the window's top left.
void ShowNoticeCells() {
  Buffer& notice = Display.frame;
  notice.length = 0;
  AppendSizeNotice(notice, Display.columns, Display.rows);
  std::string_view text(reinterpret_cast<const char*>(notice.bytes), notice.length);
  for (SHORT row = 0; !text.empty(); ++row) {
    const size_t end = text.find("\r\n");
    const std::string_view line = text.substr(0, end);
    wchar_t units[256];
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), units, 256);
    DWORD written;
    const COORD at = {Display.left, static_cast<SHORT>(Display.top + row)};
    if (count > 0) WriteConsoleOutputCharacterW(Console.output, units, count, at, &written);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 2);
  }
  notice.length = 0;
  CONSOLE_CURSOR_INFO hidden = {Console.found.cursor.dwSize, FALSE};
  SetConsoleCursorInfo(Console.output, &hidden);
  Display.cursorKnown = false;
}

// A whole new picture through the cell output: the window blanked in the
// colours text had, nothing on it known; where the window is too small,
// the notice asking for more room.
void StartCells() {
  MeasureWindow();
  for (int row = 0; row < Display.rows; ++row) {
    const COORD at = {Display.left, static_cast<SHORT>(Display.top + row)};
    DWORD done;
    FillConsoleOutputCharacterW(Console.output, L' ', static_cast<DWORD>(Display.columns), at,
                                &done);
    FillConsoleOutputAttribute(Console.output, Console.found.attributes,
                               static_cast<DWORD>(Display.columns), at, &done);
  }
  Display.writtenKnown = false;
  Display.cursorKnown = false;
  Display.pictureShown = true;
  if (Display.tooSmall) ShowNoticeCells();
}

// The cells of VideoMemory into the console, where any changed, and the
// cursor where it moved or changed its shape.
void PresentCells() {
  CHAR_INFO cells[ScreenColumns * ScreenRows];
  for (int i = 0; i < ScreenColumns * ScreenRows; ++i) {
    cells[i].Char.UnicodeChar = static_cast<WCHAR>(Cp866Glyphs[VideoMemory[2 * i]]);
    cells[i].Attributes = VideoMemory[2 * i + 1];
  }
  if (!Display.writtenKnown || std::memcmp(cells, Display.written, sizeof cells) != 0) {
    SMALL_RECT area = {Display.left, Display.top,
                       static_cast<SHORT>(Display.left + ScreenColumns - 1),
                       static_cast<SHORT>(Display.top + ScreenRows - 1)};
    if (!WriteConsoleOutputW(Console.output, cells, {ScreenColumns, ScreenRows}, {0, 0}, &area))
      LeaveProgram(1);
    std::memcpy(Display.written, cells, sizeof cells);
    Display.writtenKnown = true;
  }
  // The shape's scan lines, of the eight of a text-mode cell, as a share of
  // the cell; bit 5 of the first hides it.
  const int first = (CursorShape >> 8) & 0x1F, last = CursorShape & 0x1F;
  const int share = (last - first + 1) * 100 / 8;
  const CONSOLE_CURSOR_INFO cursor = {static_cast<DWORD>(share < 1     ? 1
                                                         : share > 100 ? 100
                                                                       : share),
                                      (CursorShape & 0x2000) == 0 && last >= first};
  const COORD at = {static_cast<SHORT>(Display.left + CursorColumn),
                    static_cast<SHORT>(Display.top + CursorRow)};
  if (!Display.cursorKnown || at.X != Display.cursorAt.X || at.Y != Display.cursorAt.Y)
    SetConsoleCursorPosition(Console.output, at);
  if (!Display.cursorKnown || cursor.dwSize != Display.cursorShown.dwSize ||
      cursor.bVisible != Display.cursorShown.bVisible)
    SetConsoleCursorInfo(Console.output, &cursor);
  Display.cursorAt = at;
  Display.cursorShown = cursor;
  Display.cursorKnown = true;
}

// The start of a whole new picture through the sequences: the console's
// modes as the renderer relies on them, the window cleared and nothing on
// it known; where the window is too small, the notice asking for more
// room.
void StartPicture(Buffer& out) {
  MeasureWindow();
  StartTerminal(out);
  ClearTerminal(Display.shown, out);
  Display.pictureShown = true;
  if (!Display.tooSmall) return;
  AppendSizeNotice(out, Display.columns, Display.rows);
  AppendBytes(out, "\x1b[?25l");
}

void WriteFrame() {
  Buffer& frame = Display.frame;
  if (frame.length == 0) return;
  TakeLock(INFINITE);
  const bool written = WriteAll(Console.output, frame.bytes, frame.length);
  DropLock();
  frame.length = 0;
  if (!written) LeaveProgram(1);
}

// Takes the resize report; true when the picture must be drawn anew.
bool TakeReports() {
  return InterlockedExchange(&Reports.resized, 0) != 0;
}

void PresentFrame(bool anew) {
  if (Display.cells) {
    TakeLock(INFINITE);
    if (anew) StartCells();
    for (; Display.bellsPending > 0; --Display.bellsPending) WriteAll(Console.output, "\a", 1);
    if (!Display.tooSmall) PresentCells();
    DropLock();
    return;
  }
  Buffer& frame = Display.frame;
  frame.length = 0;
  if (anew) StartPicture(frame);
  for (; Display.bellsPending > 0; --Display.bellsPending) AppendBytes(frame, "\a");
  if (!Display.tooSmall)
    RenderScreen(Display.shown, VideoMemory, CursorColumn, CursorRow, CursorShape, frame);
  WriteFrame();
}

// Looks at the records and the window's size where the last look was long
// enough ago: the break key and a resize are seen between the waits too.
void LookIfDue() {
  const int64_t now = ProgramNs();
  if (now - Keyboard.lookedNs < InputLookEveryNs) return;
  Keyboard.lookedNs = now;
  ReadRecords();
  MeasureWindowIfDue();
}

int EndKeyWait(int key) {
  Clock.pauseFrom = ProgramNs();
  return key;
}

// While the window is too small for the screen, the program holds still
// and only the notice shows: until a resize makes room, or the break key.
// Keys typed meanwhile are kept for when the screen is back; the time held
// is not program time.
void HoldWhileTooSmall() {
  const int64_t held = MonotonicNs();
  while (Display.tooSmall && !Reports.breakPressed) {
    WaitForInput(ResizeLookMs);
    if (TakeReports()) PresentFrame(true);
  }
  Clock.heldNs += MonotonicNs() - held;
}

// Whether the console acts on the sequences: one that shows them as text
// moves its cursor past them. What such a console showed of the probe is
// blanked.
bool ConsoleActsOnSequences() {
  CONSOLE_SCREEN_BUFFER_INFO before, after;
  if (!GetConsoleScreenBufferInfo(Console.output, &before)) return true;
  constexpr char Probe[] = "\x1b[m";
  if (!WriteAll(Console.output, Probe, sizeof Probe - 1) ||
      !GetConsoleScreenBufferInfo(Console.output, &after))
    return true;
  if (after.dwCursorPosition.X == before.dwCursorPosition.X &&
      after.dwCursorPosition.Y == before.dwCursorPosition.Y)
    return true;
  DWORD done;
  FillConsoleOutputCharacterW(Console.output, L' ', sizeof Probe - 1, before.dwCursorPosition,
                              &done);
  SetConsoleCursorPosition(Console.output, before.dwCursorPosition);
  return false;
}

// Takes the console as found and makes it the program's; a console that
// refuses the sequences gets it back at once, with a message.
void TakeConsole() {
  FoundConsole& found = Console.found;
  GetConsoleMode(Console.input, &found.inputMode);
  GetConsoleMode(Console.output, &found.outputMode);
  found.inputCodePage = GetConsoleCP();
  found.outputCodePage = GetConsoleOutputCP();
  if (!GetConsoleCursorInfo(Console.output, &found.cursor)) found.cursor = {25, TRUE};
  CONSOLE_SCREEN_BUFFER_INFO info;
  found.attributes = GetConsoleScreenBufferInfo(Console.output, &info) ? info.wAttributes : 7;
  found.titleRead = GetConsoleTitleW(found.title, 1024) > 0;
  if (!found.titleRead) found.title[0] = 0;
  TakeLock(INFINITE);
  Console.taken = 1;
  const bool sequences = SetConsoleMode(Console.output, ProgramOutputMode) != 0;
  if (!sequences) {
    GiveConsoleBack(false);
    DropLock();
    WriteMessage(NoVirtualTerminalMessage);
    std::exit(1);
  }
  SetConsoleMode(Console.input, ProgramInputMode | (found.inputMode & KeptInputModes));
  SetConsoleOutputCP(CP_UTF8);
  DropLock();
}

}  // namespace

void BackendStart() {
  Console.input = GetStdHandle(STD_INPUT_HANDLE);
  Console.output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(Console.input, &mode) || !GetConsoleMode(Console.output, &mode)) {
    WriteMessage(NoConsoleMessage);
    std::exit(1);
  }
  Reports.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Console.lock = CreateMutexW(nullptr, FALSE, nullptr);
  if (Reports.wake == nullptr || Console.lock == nullptr) {
    WriteMessage(NoEventMessage);
    std::exit(1);
  }
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  Clock.frequency = frequency.QuadPart;
  TakeConsole();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // Waits as exact as a millisecond: pauses are measured in them.
  timeBeginPeriod(1);
  Display.cells = !ConsoleActsOnSequences();
  Display.shown.caps = WindowsConsoleCaps;
  Clock.pauseFrom = ProgramNs();
  PresentFrame(true);
}

void BackendPresent() {
  LookIfDue();
  PresentFrame(TakeReports());
}

void BackendRedrawIfAsked() {
  LookIfDue();
  if (Reports.resized) PresentFrame(TakeReports());
}

int BackendReadKey() {
  for (;;) {
    if (Reports.breakPressed) return EndKeyWait(KeyBreak);
    if (TakeReports()) PresentFrame(true);
    if (Display.tooSmall) {
      HoldWhileTooSmall();
      continue;
    }
    const int key = DecodeNextKey(Keyboard.decoder, Keyboard.bytes, Keyboard.pos, Keyboard.length);
    if (key == KeyBreak) InterlockedExchange(&Reports.breakPressed, 1);
    if (key >= 0) return EndKeyWait(key);
    if (DecoderWaiting(Keyboard.decoder)) {
      // A lone Esc: the key itself unless more follows at once.
      const size_t before = Keyboard.length - Keyboard.pos;
      WaitForInput(EscapeTimeoutMs);
      if (Keyboard.length - Keyboard.pos == before && !Reports.breakPressed) {
        const int timedOut = DecodeKeyTimeout(Keyboard.decoder);
        if (timedOut >= 0) return EndKeyWait(timedOut);
      }
      continue;
    }
    WaitForInput(INFINITE);
  }
}

// A pause ends when program time reaches its deadline, ms after where it
// counts from, so the time spent drawing since then is part of it. The next
// pause counts from this one's deadline; where drawing took the whole pause
// already, from now.
void BackendPause(unsigned ms) {
  const int64_t deadline = Clock.pauseFrom + int64_t{ms} * 1000000;
  for (bool waited = false;; waited = true) {
    const int64_t now = ProgramNs();
    Clock.pauseFrom = deadline;
    if (now >= deadline) {
      if (!waited) Clock.pauseFrom = now;
      return;
    }
    if (Reports.breakPressed) return;
    if (Display.tooSmall) {
      HoldWhileTooSmall();
      continue;
    }
    const int64_t left = deadline - now;
    WaitForInput(static_cast<DWORD>((left + 999999) / 1000000));
    if (TakeReports()) PresentFrame(true);
  }
}

void BackendBeep() {
  if (Display.bellsPending < 4) ++Display.bellsPending;
}

bool BackendBreakPending() {
  return Reports.breakPressed != 0;
}

void BackendDiscardInput() {
  InterlockedExchange(&Reports.breakPressed, 0);
  Keyboard.length = Keyboard.pos = 0;
  Keyboard.decoder = KeyDecoder{};
  Keyboard.records = ConsoleKeyReader{};
  FlushConsoleInputBuffer(Console.input);
}

void BackendExit(int code) {
  LeaveProgram(code);
}

// The title reads "accrue: 37 % · 12 s": the share done, and the time left
// at the rate since the first report.
void BackendShowProgress(long done, long count) {
  if (done >= count) {
    Title.startedNs = -1;
    if (!Title.shown) return;
    Title.shown = false;
    SetConsoleTitleW(Console.found.title);
    return;
  }
  const int64_t now = ProgramNs();
  if (Title.startedNs < 0) {
    Title.startedNs = now;
    Title.startedDone = done;
    return;
  }
  const int64_t elapsed = now - Title.startedNs;
  if (elapsed < ProgressAfterNs || done <= Title.startedDone) return;
  if (Title.shown && now - Title.shownNs < ProgressEveryNs) return;
  const double stepsPerNs =
      static_cast<double>(done - Title.startedDone) / static_cast<double>(elapsed);
  const long secondsLeft = std::lround(static_cast<double>(count - done) / stepsPerNs / 1e9);
  wchar_t text[64];
  std::swprintf(text, 64, L"accrue: %ld %% \u00b7 %ld s", done * 100 / count, secondsLeft);
  SetConsoleTitleW(text);
  Title.shown = true;
  Title.shownNs = now;
}
