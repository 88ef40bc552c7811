// The Windows console as the program finds it, takes it and runs it: its
// handles and modes as found, the control handler's and the key records'
// reports, the window and what of the program's is on it, the title.
// Shared by the console's units; the control handler, on a thread of its
// own, reads it under the lock that every frame is written under.
#pragma once

#include <windows.h>

#include <cstdint>

#include "screen/console.h"
#include "screen/render.h"
#include "screen/windows/console_keys.h"
#include "screen/windows/console_sequences.h"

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
  bool alone;           // the console was made for the program: its window goes with it
  volatile LONG endingCode;  // the exit code of an ending that waits for a key, or 0
};

// What the control handler and the key records report to the waits.
struct EventReports {
  volatile LONG breakPressed;  // the break key, not yet acted on
  volatile LONG resized;       // the window's size may have changed
  HANDLE wake;                 // set by the control handler: a wait ends
};

// The console's window and what of the program's is on it.
struct WindowState {
  bool cells;                   // the console's cell output, not the sequences
  int columns = ScreenColumns;  // the window's size, last measured
  int rows = ScreenRows;
  SHORT left, top;     // the window's top-left cell in the console's buffer
  bool pictureShown;   // anything of the program's is on the display
  int64_t measuredNs;  // program time the window's size was last looked at
  // The program's cursor at a normal end, 0-based: where the shell goes on.
  int endColumn, endRow;
  CHAR_INFO written[ScreenColumns * ScreenRows];  // the cell output's last frame
  bool writtenKnown;                              // false: the next frame is written whole
  COORD cursorAt;                                 // the cell output's cursor, as last set
  CONSOLE_CURSOR_INFO cursorShown;
  bool cursorKnown;
};

// Key records not yet made into bytes: a character half read, and when a
// long computation last looked at them.
struct RecordState {
  ConsoleKeyReader reader;
  int64_t lookedNs;
};

// The console's title shows how far a long computation has come; the title
// found is shown again after it.
struct TitleState {
  bool shown;              // the progress stands in the title
  ProgressClock progress;  // how far the computation has come
};

inline ConsoleState Console;
inline EventReports Reports;
inline WindowState Window;
inline RecordState Records;
inline TitleState Title;
