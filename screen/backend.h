// The seam between the console and what shows its screen and supplies its
// keys: a real terminal or a page's terminal in a web browser for the
// program, a scripted one for the tests. The console calls only these.
#pragma once

#include <cstdint>

// Key codes handed to the line editor besides the code-page-866 characters
// 0 to 255.
enum : int {
  KeyEnter = 0x100,
  KeyBackspace = 0x101,
  KeyEscape = 0x102,
  KeyBreak = 0x103,  // the break key was pressed; the wait ended for it
};

// Takes over the display; the console's state is already initialised.
void BackendStart();
// Brings the display up to date with VideoMemory, the cursor and its shape.
void BackendPresent();
// Lets what happened during a long computation take effect: a terminal
// that was resized or resumed is drawn anew; a page gets its turn at its
// events (keys, drawing) now and then. A flag or clock test otherwise,
// cheap enough for the middle of the computation.
void BackendHandlePendingEvents();
// Waits for the next key, taking no processor time. Returns KeyBreak once the
// break key has been pressed.
int BackendReadKey();
// Waits ms milliseconds, measured so that the time spent drawing since the
// last wait counts towards it; returns early when the break key is pressed.
void BackendPause(unsigned ms);
// Rings the bell.
void BackendBeep();
// How far a long computation has come: done of count steps, count once it
// has ended. Shown beside the screen, where the display has a place for it;
// the screen itself does not change.
void BackendShowProgress(int64_t done, int64_t count);
// True while a break key press has not been acted on.
bool BackendBreakPending();
// Drops every key typed but not read, and the pending break.
void BackendDiscardInput();
// Gives the display back as it was found and ends the program.
[[noreturn]] void BackendExit(int code);
