// The console's back end in a Windows console: the console window of
// Windows 10 (1809) and later, Windows Terminal, or the legacy console.
// The screen is the
// top-left 80 x 25 of the console's window, brought up to date by the
// renderer in one write per frame, with virtual terminal processing on and
// the output code page UTF-8; keys are the console's key records, turned by
// console_keys.h into the bytes a terminal would send for the key decoder.
// Frames, key waits and pauses are the byte display's (byte_display.h);
// what is here is the console's own: its modes, its clock, its records, its
// window and its events, on the state of console_state.h. The console's
// modes, code pages, cursor and title are taken at the start and given
// back on every way out: the normal end, failed input and output, the break
// key, and the console's own close, logoff and shutdown events, which reach
// the program through its control handler.
//
// A console that does not take the virtual terminal mode (the legacy
// console: Windows before 10, or "Use legacy console"), or takes it but does
// not act on the sequences (Wine's, which shows them as text, found by a
// probe at the start), gets the same cells through the console's cell
// output instead (cell_output.h): where the renderer made a frame, the
// frame's cells go out in place of its bytes, one WriteConsoleOutputW of the
// 80 x 25 cells, whose attribute bytes the console takes as they are (its
// colour bits are the text mode's), and the cursor set through the
// console's own calls.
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
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <span>
#include <string_view>

#include "messages/language.h"
#include "messages/message_text.h"
#include "screen/backend.h"
#include "screen/byte_display.h"
#include "screen/console.h"
#include "screen/cp866.h"
#include "screen/keys.h"
#include "screen/render.h"
#include "screen/size_notice.h"
#include "screen/windows/cell_output.h"
#include "screen/windows/console_keys.h"
#include "screen/windows/console_state.h"
#include "system/clock.h"
#include "system/io.h"

namespace {

// The messages, in the language of the user's messages.
constexpr Message NoConsoleMessage = {
    "accrue: needs a console: standard input and output must be a Windows console\n",
    "accrue: нужна консоль: стандартный ввод и вывод должны быть консолью Windows\n"};
constexpr Message NoEventMessage = {"accrue: could not make the console ready\n",
                                    "accrue: не удалось подготовить консоль\n"};
constexpr Message PressKeyMessage = {"accrue: press a key to close the window\n",
                                     "accrue: нажмите клавишу, чтобы закрыть окно\n"};
// The console as the program runs it: no line input, echo or processed
// input (Ctrl-C is a key), window size events, and no Quick Edit, whose
// selection a click would start, holding every write and the break key
// until it ends; output as a terminal does it, a line feed only a line
// feed and the wrap at the last column held until the next character.
constexpr DWORD KeptInputModes = ENABLE_INSERT_MODE;
constexpr DWORD ProgramInputMode = ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS;
constexpr DWORD ProgramOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT |
                                    ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                    DISABLE_NEWLINE_AUTO_RETURN;
// The same for a console that takes no sequences, which gets the cells.
constexpr DWORD CellOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

// How long the give-back waits for a frame being written to end.
constexpr DWORD GiveBackMs = 500;
// The waits look at the window's size at least this often.
constexpr DWORD ResizeLookMs = 200;
// A long computation looks at the typed keys at most this often.
constexpr int64_t InputLookEveryNs = 20000000;
// Windows' own exit code for a console program ended by a control event.
constexpr UINT ControlEventExitCode = 0xC000013A;

// A message on standard error, in MessageLanguage, as every message goes
// (messages/message_text.h); its bytes as they are where it is no console.
void WriteMessage(const Message& chosen) {
  _setmode(_fileno(stderr), _O_BINARY);
  WriteMessageText(stderr, PickMessageText(chosen));
  std::fflush(stderr);
}

void TakeLock(DWORD ms) {
  WaitForSingleObject(Console.lock, ms);  // an abandoned lock is taken too
}

void DropLock() {
  ReleaseMutex(Console.lock);
}

// Gives the console back as it was found; does nothing when it is not the
// program's. The cursor goes where the shell is to go on
// (PlaceCursorAtEnd). Called with the lock held, so that no frame (one write) is cut
// short by it; where the handler gets the lock only after GiveBackMs, a
// frame may still be under way, and these bytes come after it.
void GiveConsoleBack(bool atProgramCursor) {
  if (InterlockedExchange(&Console.taken, 0) == 0) return;
  const EndingPlace place =
      PlaceCursorAtEnd(Window.pictureShown, atProgramCursor, Window.endColumn, Window.endRow);
  if (!Window.cells && place.kind != EndingPlace::Unmoved) {
    char bytes[EndingMoveLongest + WindowsConsoleEnd.size()];
    size_t length = MakeEndingMove(place, bytes);
    WindowsConsoleEnd.copy(bytes + length, WindowsConsoleEnd.size());
    length += WindowsConsoleEnd.size();
    WriteAll(Console.output, bytes, length);
  } else if (place.kind != EndingPlace::Unmoved) {
    const COORD at = {static_cast<SHORT>(Window.left + place.column),
                      static_cast<SHORT>(Window.top + place.row)};
    SetConsoleCursorPosition(Console.output, at);
    if (place.kind == EndingPlace::AfterNotice || place.lineFeed)
      WriteAll(Console.output, "\r\n", 2);
  }
  const FoundConsole& found = Console.found;
  SetConsoleMode(Console.output, found.outputMode);
  SetConsoleMode(Console.input, found.inputMode);
  SetConsoleCP(found.inputCodePage);
  SetConsoleOutputCP(found.outputCodePage);
  SetConsoleCursorInfo(Console.output, &found.cursor);
  if (found.titleRead) SetConsoleTitleW(found.title);
}

// Whether the console was made for the program alone, as for a program
// started from Explorer: its window closes when the program ends.
bool ConsoleIsProgramsAlone() {
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

// Where the window closes with the program, an ending other than the
// normal one waits for a key (or the break key, or the window closed), so
// that what it says can be read.
void WaitForKeyIfWindowCloses(int code) {
  if (code == 0 || !Console.alone) return;
  InterlockedExchange(&Console.endingCode, code);
  WriteMessage(PressKeyMessage);
  FlushConsoleInputBuffer(Console.input);
  ResetEvent(Reports.wake);
  const HANDLE handles[2] = {Reports.wake, Console.input};
  for (;;) {
    if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return;
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(Console.input, &record, 1, &count)) return;
    if (count == 1 && record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown) return;
  }
}

// Every way out of the program in the console passes here.
[[noreturn]] void LeaveProgram(int code) {
  TakeLock(INFINITE);
  Window.endColumn = CursorColumn;
  Window.endRow = CursorRow;
  GiveConsoleBack(code == 0);
  DropLock();
  WaitForKeyIfWindowCloses(code);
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
      // Closed while it waited for a key, the program ends as it was ending.
      ExitProcess(Console.endingCode != 0 ? static_cast<UINT>(Console.endingCode)
                                          : ControlEventExitCode);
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
  const bool moved = Window.cells && (left != Window.left || top != Window.top);
  const bool changed = moved || columns != Window.columns || rows != Window.rows;
  Window.columns = columns;
  Window.rows = rows;
  Window.left = left;
  Window.top = top;
  Display.tooSmall = columns < ScreenColumns || rows < ScreenRows;
  Window.measuredNs = ReadProgramTime();
  return changed;
}

void MeasureWindowIfDue() {
  if (ReadProgramTime() - Window.measuredNs < int64_t{ResizeLookMs} * NsPerMs) return;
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
    if (records[i].EventType == KEY_EVENT && key.bKeyDown && key.uChar.UnicodeChar == BreakByte)
      InterlockedExchange(&Reports.breakPressed, 1);
  }
}

// A key record's bytes go where the byte display takes typed bytes; a
// resize is a request to draw anew.
void TakeRecord(const INPUT_RECORD& record) {
  if (record.EventType == WINDOW_BUFFER_SIZE_EVENT) {
    InterlockedExchange(&Reports.resized, 1);
    return;
  }
  if (record.EventType != KEY_EVENT) return;  // mouse, focus and menu events
  const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
  const ConsoleKeyEvent event = {key.bKeyDown != 0, key.wRepeatCount, key.wVirtualKeyCode,
                                 static_cast<char16_t>(key.uChar.UnicodeChar)};
  const ConsoleKeyBytes bytes = BytesOfConsoleKey(Records.reader, event);
  if (bytes.breakPressed) InterlockedExchange(&Reports.breakPressed, 1);
  const std::span<uint8_t> room = KeyboardRoom();
  std::memcpy(room.data(), bytes.bytes, bytes.length);
  Keyboard.length += bytes.length;
}

// Whether the room for typed bytes takes the longest a record gives.
bool RoomForRecords() {
  return KeyboardRoom().size() >= ConsoleKeyBytesLongest;
}

// Reads the records that have come, without waiting, while there is room
// for their bytes; beyond that only a Ctrl-C is looked for. A failure ends
// the program.
void ReadRecords() {
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(Console.input, &waiting)) LeaveProgram(1);
    if (waiting == 0) return;
    if (!RoomForRecords()) {
      LookForBreakAhead();
      return;
    }
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(Console.input, &record, 1, &count)) LeaveProgram(1);
    if (count == 1) TakeRecord(record);
  }
}

// Looks at the records and the window's size where the last look was long
// enough ago: the break key and a resize are seen between the waits too.
void LookIfDue() {
  const int64_t now = ReadProgramTime();
  if (now - Records.lookedNs < InputLookEveryNs) return;
  Records.lookedNs = now;
  ReadRecords();
  MeasureWindowIfDue();
}

// Waits up to ns (ns < 0: as long as it takes) for a record, the control
// handler or the time to look at the window's size, and takes what came;
// true where the wait ended before its time. Where there is no room for
// their bytes the records are not waited for (they would keep the input
// handle signalled) but looked at for a Ctrl-C, as often as a computation
// looks.
bool WaitForEvents(int64_t ns) {
  const bool room = RoomForRecords();
  int64_t ms = ns < 0 ? ResizeLookMs : (ns + NsPerMs - 1) / NsPerMs;
  if (ms > ResizeLookMs) ms = ResizeLookMs;
  if (!room && ms > InputLookEveryNs / NsPerMs) ms = InputLookEveryNs / NsPerMs;
  const HANDLE handles[2] = {Reports.wake, Console.input};
  const DWORD woken = WaitForMultipleObjects(room ? 2 : 1, handles, FALSE, static_cast<DWORD>(ms));
  if (woken == WAIT_FAILED) LeaveProgram(1);
  const size_t typed = Keyboard.length;
  if (woken == WAIT_OBJECT_0 + 1 || !room) ReadRecords();
  MeasureWindowIfDue();
  return woken == WAIT_OBJECT_0 || Keyboard.length != typed || Reports.breakPressed ||
         Reports.resized;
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

// Takes the console as found and makes it the program's.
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
  // The legacy console (Windows before 10, or Windows 10's "Use legacy
  // console") refuses the virtual terminal mode: it gets the cell output.
  if (!SetConsoleMode(Console.output, ProgramOutputMode)) {
    SetConsoleMode(Console.output, CellOutputMode);
    Window.cells = true;
  }
  SetConsoleMode(Console.input, ProgramInputMode | (found.inputMode & KeptInputModes));
  SetConsoleOutputCP(CP_UTF8);
  DropLock();
}

}  // namespace

// The byte display's primitives.

int64_t ReadDisplayClock() {
  return MonotonicNs();
}

// The frame's bytes, written under the lock that the give-back takes. The
// cell output writes the cells the frame brings the display to instead,
// and rings for each beep in it: the renderer writes no other bell.
void SendToDisplay(const uint8_t* bytes, size_t length) {
  if (!Window.cells) {
    TakeLock(INFINITE);
    const bool written = WriteAll(Console.output, bytes, length);
    DropLock();
    if (!written) LeaveProgram(1);
    return;
  }
  TakeLock(INFINITE);
  for (size_t i = 0; i < length; ++i)
    if (bytes[i] == '\a') WriteAll(Console.output, "\a", 1);
  const bool written = Display.tooSmall || PresentCells();
  DropLock();
  if (!written) LeaveProgram(1);
}

// The window measured anew; where it is too small, the notice asking for
// more room. The cell output starts its picture at once.
void StartPicture(Buffer& out) {
  MeasureWindow();
  AppendBytes(out, WindowsConsoleStart);
  ClearTerminal(Display.shown, out);
  Window.pictureShown = true;
  if (Window.cells) {
    TakeLock(INFINITE);
    StartCells();
    DropLock();
    return;
  }
  if (!Display.tooSmall) return;
  AppendSizeNotice(out, Window.columns, Window.rows);
  AppendBytes(out, "\x1b[?25l");
}

// The records are where the console reports a resize: they are looked at
// first, where it is time.
bool TakeRedrawRequests() {
  LookIfDue();
  return InterlockedExchange(&Reports.resized, 0) != 0;
}

bool WaitForInput(int64_t ns, bool) {
  const int64_t deadline = ns < 0 ? -1 : ReadProgramTime() + ns;
  for (;;) {
    const int64_t left = deadline < 0 ? -1 : deadline - ReadProgramTime();
    if (deadline >= 0 && left <= 0) return false;
    if (WaitForEvents(left)) return true;
  }
}

bool BreakKeyPressed() {
  return Reports.breakPressed != 0;
}

void DropTypedInput() {
  InterlockedExchange(&Reports.breakPressed, 0);
  Records.reader = ConsoleKeyReader{};
  FlushConsoleInputBuffer(Console.input);
}

// The console's seam, where the byte display leaves it to the console.

void BackendStart() {
  Console.input = GetStdHandle(STD_INPUT_HANDLE);
  Console.output = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode;
  if (!GetConsoleMode(Console.input, &mode) || !GetConsoleMode(Console.output, &mode)) {
    WriteMessage(NoConsoleMessage);
    std::exit(1);
  }
  Console.alone = ConsoleIsProgramsAlone();
  Reports.wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Console.lock = CreateMutexW(nullptr, FALSE, nullptr);
  if (Reports.wake == nullptr || Console.lock == nullptr) {
    WriteMessage(NoEventMessage);
    std::exit(1);
  }
  TakeConsole();
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // Waits as exact as a millisecond: pauses are measured in them.
  timeBeginPeriod(1);
  if (!Window.cells) Window.cells = !ConsoleActsOnSequences();
  Display.shown.caps = WindowsConsoleCaps;
  CountPausesFromNow();
  WriteNewPicture();
}

void BackendHandlePendingEvents() {
  LookIfDue();
  if (Reports.resized) PresentFrame(TakeRedrawRequests());
}

void BackendExit(int code) {
  LeaveProgram(code);
}

// The title reads "accrue: 37 % · 12 s": the share done, and the time left
// at the rate since the first report.
void BackendShowProgress(int64_t done, int64_t count) {
  ProgressReading reading;
  switch (StepProgressTitle(Title.progress, Title.shown, done, count, reading)) {
    case ProgressTitleStep::Keep:
      return;
    case ProgressTitleStep::TakeDown:
      Title.shown = false;
      SetConsoleTitleW(Console.found.title);
      return;
    case ProgressTitleStep::Show:
      break;
  }
  char text[ProgressTitleLongest];
  const int length = static_cast<int>(FormatProgressTitle(reading, text));
  wchar_t title[ProgressTitleLongest];
  const int units = MultiByteToWideChar(CP_UTF8, 0, text, length, title, ProgressTitleLongest - 1);
  title[units > 0 ? units : 0] = 0;
  SetConsoleTitleW(title);
  Title.shown = true;
}
