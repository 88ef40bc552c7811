// The byte display: presenting, the key wait and the pause for every back
// end that speaks to a terminal in bytes.
#include "screen/byte_display.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "screen/backend.h"
#include "screen/console.h"

DisplayState Display;
KeyboardState Keyboard;
PauseClock Clock;

namespace {

int EndKeyWait(int key) {
  CountPausesFromNow();
  return key;
}

// While the display is too small for the screen, the program holds still
// and only the notice shows: until a resize makes room, or the break key.
// Keys typed meanwhile stay unread, for when the screen is back; the time
// held is not program time.
void HoldWhileTooSmall() {
  const int64_t held = ReadDisplayClock();
  while (Display.tooSmall && !BreakKeyPressed()) {
    WaitForInput(-1, false);
    if (TakeRedrawRequests()) PresentFrame(true);
  }
  Clock.heldNs += ReadDisplayClock() - held;
}

// The back end's wait, or while the display is too small, the hold, which
// lasts until there is room or the break key whatever ns says.
bool WaitOrHold(int64_t ns, bool keysToo) {
  if (!Display.tooSmall) return WaitForInput(ns, keysToo);
  HoldWhileTooSmall();
  return true;
}

}  // namespace

int64_t ReadProgramTime() {
  return ReadDisplayClock() - Clock.heldNs;
}

void CountPausesFromNow() {
  Clock.pauseFrom = Clock.lastWaitEnd = ReadProgramTime();
}

void WriteNewPicture() {
  Display.frame.length = 0;
  StartPicture(Display.frame);
  WriteFrame();
}

void PresentFrame(bool anew) {
  Buffer& frame = Display.frame;
  frame.length = 0;
  if (anew) StartPicture(frame);
  for (; Display.bellsPending > 0; --Display.bellsPending) AppendBytes(frame, "\a");
  if (!Display.tooSmall)
    RenderScreen(Display.shown, VideoMemory, CursorColumn, CursorRow, CursorShape, frame);
  WriteFrame();
}

void WriteFrame() {
  Buffer& frame = Display.frame;
  if (frame.length == 0) return;
  MarkSynchronized(Display.shown.caps, frame);
  SendToDisplay(frame.bytes, frame.length);
  frame.length = 0;
}

std::span<uint8_t> KeyboardRoom() {
  if (Keyboard.pos == Keyboard.length) Keyboard.pos = Keyboard.length = 0;
  return std::span<uint8_t>(Keyboard.bytes).subspan(Keyboard.length);
}

void BackendPresent() {
  PresentFrame(TakeRedrawRequests());
}

int BackendReadKey() {
  for (;;) {
    if (BackendBreakPending()) return EndKeyWait(KeyBreak);
    if (TakeRedrawRequests()) PresentFrame(true);
    if (Display.tooSmall) {  // the keys typed meanwhile wait for the screen
      HoldWhileTooSmall();
      continue;
    }
    const int key = DecodeNextKey(Keyboard.decoder, Keyboard.bytes, Keyboard.pos, Keyboard.length);
    if (key == KeyBreak) Keyboard.breakTyped = true;  // a Ctrl-C that the back end left typed
    if (key >= 0) return EndKeyWait(key);
    const bool waiting = DecoderWaiting(Keyboard.decoder);
    if (WaitOrHold(waiting ? EscapeTimeoutMs * NsPerMs : -1, true)) continue;
    const int timedOut = DecodeKeyTimeout(Keyboard.decoder);  // nothing followed in time
    if (timedOut >= 0) return EndKeyWait(timedOut);
  }
}

// A pause ends when program time reaches its deadline, ms after where it
// counts from, so the time spent drawing since then is part of it. The next
// pause counts from this one's deadline; where drawing took the whole pause
// already, from now.
void BackendPause(unsigned ms) {
  const int64_t deadline = Clock.pauseFrom + int64_t{ms} * NsPerMs;
  for (bool waited = false;; waited = true) {
    const int64_t now = ReadProgramTime();
    Clock.pauseFrom = deadline;
    if (now >= deadline) {
      if (!waited) Clock.pauseFrom = now;
      Clock.lastWaitEnd = now;
      return;
    }
    if (BackendBreakPending()) return;
    WaitOrHold(deadline - now, false);
    if (TakeRedrawRequests()) PresentFrame(true);
  }
}

void BackendBeep() {
  if (Display.bellsPending < 4) ++Display.bellsPending;
}

bool BackendBreakPending() {
  return Keyboard.breakTyped || BreakKeyPressed();
}

void BackendDiscardInput() {
  DropTypedInput();
  Keyboard.length = Keyboard.pos = 0;
  Keyboard.decoder = KeyDecoder{};
  Keyboard.breakTyped = false;
}

bool TakeProgressReading(ProgressClock& clock, bool shown, int64_t done, int64_t count,
                         ProgressReading& reading) {
  constexpr int64_t ProgressAfterNs = 1000 * NsPerMs;
  constexpr int64_t ProgressEveryNs = 250 * NsPerMs;
  if (done >= count) {
    clock.startedNs = -1;
    return false;
  }
  const int64_t now = ReadProgramTime();
  if (clock.startedNs < 0) {
    clock.startedNs = now;
    clock.startedDone = done;
    return false;
  }
  const int64_t elapsed = now - clock.startedNs;
  if (elapsed < ProgressAfterNs || done <= clock.startedDone) return false;
  if (shown && now - clock.shownNs < ProgressEveryNs) return false;
  const double stepsPerNs =
      static_cast<double>(done - clock.startedDone) / static_cast<double>(elapsed);
  reading.percent = static_cast<long>(done * 100 / count);
  reading.secondsLeft = std::lround(static_cast<double>(count - done) / stepsPerNs / NsPerSecond);
  clock.shownNs = now;
  return true;
}

ProgressTitleStep StepProgressTitle(ProgressClock& clock, bool shown, int64_t done, int64_t count,
                                    ProgressReading& reading) {
  if (TakeProgressReading(clock, shown, done, count, reading)) return ProgressTitleStep::Show;
  return done >= count && shown ? ProgressTitleStep::TakeDown : ProgressTitleStep::Keep;
}

size_t FormatProgressTitle(const ProgressReading& reading, char (&text)[ProgressTitleLongest]) {
  const int length = std::snprintf(text, sizeof text, "accrue: %ld %% \u00b7 %ld s",
                                   reading.percent, reading.secondsLeft);
  return length < 0 ? 0 : std::min(static_cast<size_t>(length), sizeof text - 1);
}

EndingPlace PlaceCursorAtEnd(bool pictureShown, bool atProgramCursor, int endColumn, int endRow) {
  if (!pictureShown) return {EndingPlace::Unmoved, 0, 0, false};
  if (Display.tooSmall) return {EndingPlace::AfterNotice, 0, 0, false};
  if (!atProgramCursor) return {EndingPlace::At, 0, ScreenRows - 1, true};
  return {EndingPlace::At, endColumn, endRow, false};
}

namespace {

char* AppendDecimal(char* out, unsigned number) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

size_t MakeEndingMove(const EndingPlace& place, char* out) {
  char* const start = out;
  if (place.kind == EndingPlace::Unmoved) return 0;
  for (char c : {'\x1b', '[', 'r'}) *out++ = c;
  if (place.kind == EndingPlace::AfterNotice) {
    *out++ = '\r';
    *out++ = '\n';
    return static_cast<size_t>(out - start);
  }
  *out++ = '\x1b';
  *out++ = '[';
  out = AppendDecimal(out, static_cast<unsigned>(place.row) + 1);
  *out++ = ';';
  out = AppendDecimal(out, static_cast<unsigned>(place.column) + 1);
  *out++ = 'H';
  if (place.lineFeed) *out++ = '\n';
  return static_cast<size_t>(out - start);
}
