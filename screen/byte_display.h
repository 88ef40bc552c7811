// What the back ends share whose display is a terminal that takes bytes
// and whose keys come as the bytes a terminal sends: the frame made by the
// renderer and written in one piece, the keys decoded from the bytes typed,
// and pauses stepped to their deadlines. This unit holds the console's seam
// (backend.h) for them, all but BackendStart, BackendHandlePendingEvents,
// BackendShowProgress and BackendExit, which are each back end's own; each
// back end gives it the few primitives declared last here: its clock, its
// display's output and the start of a new picture, its redraw requests, its
// wait for input and its break key. While the display is too small for the
// screen, the program holds still here and only the back end's notice
// shows.
#pragma once

#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/keys.h"
#include "screen/render.h"
#include "system/clock.h"

// The display and what the program has sent to it.
struct DisplayState {
  RenderState shown;  // what the display shows, as the renderer knows it
  Buffer frame;       // the bytes of the update being made
  // The display is smaller than the screen: the frames leave the screen out,
  // the back end shows a notice of its own instead, and keys stay unread.
  // A terminal's give-back reads it in its signal handlers.
  volatile sig_atomic_t tooSmall;
  int bellsPending;  // beeps to send with the next update
};

// Bytes typed and not yet made into keys.
struct KeyboardState {
  KeyDecoder decoder;  // the escape sequence in progress, if any
  uint8_t bytes[256];  // the last taken from the back end
  size_t length;       // bytes in it
  size_t pos;          // the next byte to decode
  bool breakTyped;     // a Ctrl-C among them, not yet acted on
};

// Program time, in nanoseconds of the back end's clock (ReadDisplayClock)
// less the time held while the display was too small.
struct PauseClock {
  int64_t pauseFrom;    // where the next pause counts from: the last pause's deadline, the
                        // end of the last key wait, or the start
  int64_t lastWaitEnd;  // when the program last waited: a key wait or a pause ended, or the
                        // back end had its own turn
  int64_t heldNs;       // the time held while the display was too small, all told
};

// How far a long computation has come, for a title that shows it: the
// share done and the time left at the rate since the first report.
struct ProgressClock {
  int64_t startedNs = -1;  // program time of the computation's first report, or -1
  int64_t startedDone;     // the steps done by then
  int64_t shownNs;         // program time the title was last given a reading
};

// A reading of the progress, as the title shows it: "accrue: 37 % · 12 s".
struct ProgressReading {
  long percent;      // of the steps, done
  long secondsLeft;  // at the rate so far
};

extern DisplayState Display;
extern KeyboardState Keyboard;
extern PauseClock Clock;

// Program time now, in nanoseconds: what pauses are measured in.
int64_t ReadProgramTime();
// The next pause counts from now.
void CountPausesFromNow();
// Makes a frame of a whole new picture (StartPicture) and writes it.
void WriteNewPicture();
// Brings the display up to date: a whole new picture first where anew,
// then the beeps pending, then the screen unless the display is too small.
void PresentFrame(bool anew);
// Writes the frame made so far as one frame of synchronized output, where
// it holds any bytes; the frame is empty after.
void WriteFrame();
// The room after the bytes not yet decoded, where the back end puts the
// next bytes typed (Keyboard.length grows by what it puts there); the
// buffer starts over once all it held is decoded.
std::span<uint8_t> KeyboardRoom();

// Whether the title is due a new reading of done of count steps (shown: a
// reading stands in it already), and which: a computation shows its
// progress once it has run a second, and a new one at most every quarter
// second. At the end (done >= count) the clock starts over for the next.
bool TakeProgressReading(ProgressClock& clock, bool shown, int64_t done, int64_t count,
                         ProgressReading& reading);

// What a title that shows a long computation's progress is to do at a
// report of done of count steps (shown: the progress stands in it): show
// the reading, which TakeProgressReading gives; take the progress down, the
// computation having ended; or nothing.
enum class ProgressTitleStep { Keep, Show, TakeDown };
ProgressTitleStep StepProgressTitle(ProgressClock& clock, bool shown, int64_t done, int64_t count,
                                    ProgressReading& reading);
// The title's text for a reading, UTF-8, "accrue: 37 % · 12 s", into text;
// returns its length.
inline constexpr size_t ProgressTitleLongest = 64;
size_t FormatProgressTitle(const ProgressReading& reading, char (&text)[ProgressTitleLongest]);

// Where the cursor goes as a native back end gives its display back, for
// the shell to go on there: at the program's own cursor when the program
// ended normally (the start of the bottom row), otherwise on a line of its
// own below the picture, so that what the shell writes next does not land
// inside it; while the size notice stands, on the line after it; before
// anything was drawn, where it is. Async-signal-safe.
struct EndingPlace {
  enum Kind : uint8_t {
    Unmoved,      // nothing was drawn
    AfterNotice,  // the line after the size notice: a carriage return and a line feed
    At,           // the 0-based column and row, then a line feed where lineFeed
  } kind;
  int column, row;
  bool lineFeed;
};
EndingPlace PlaceCursorAtEnd(bool pictureShown, bool atProgramCursor, int endColumn, int endRow);
// The bytes that put a terminal's cursor there, the scroll region first
// made the whole display: at most EndingMoveLongest. Async-signal-safe.
inline constexpr size_t EndingMoveLongest = 24;
size_t MakeEndingMove(const EndingPlace& place, char* out);

// Each byte back end's own.

// The back end's clock now, in nanoseconds, less the time the program was
// stopped (a terminal's Ctrl-Z).
int64_t ReadDisplayClock();
// Sends bytes to the display, all of them.
void SendToDisplay(const uint8_t* bytes, size_t length);
// Appends the start of a whole new picture: the display's modes as the
// renderer relies on them, the display cleared and nothing on it known, and
// Display.tooSmall brought up to date.
void StartPicture(Buffer& out);
// Takes what the display asked for while the program went on; true where
// it must be drawn anew (a terminal resized, or resumed after a stop).
bool TakeRedrawRequests();
// Waits at most ns nanoseconds (ns < 0: as long as it takes) for the break
// key, for an event of the display's, and where keysToo for typed bytes,
// which it puts into KeyboardRoom(). False when the time ran out.
bool WaitForInput(int64_t ns, bool keysToo);
// The break key was pressed, and is not yet acted on.
bool BreakKeyPressed();
// Drops what was typed and not yet taken, and the break key.
void DropTypedInput();
