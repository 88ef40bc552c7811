// The console's back end in a web browser. The screen is an xterm.js
// terminal of 80 x 25 cells on the page, brought up to date by the renderer
// in one write per update; keys are the bytes xterm.js sends for them, fed
// to the key decoder. The page hands the terminal over as Module.terminal
// and learns of the program's end through Module.onEnd(code).
//
// The program runs on the page's own thread. A key wait or a pause suspends
// it (Asyncify unwinds and later rewinds its stack), and the page goes on
// with its events until a key, the break key or the deadline resumes it. A
// long computation, which looks at the screen between blocks of its steps,
// gives the page its events back there now and then, so that the terminal
// is drawn and the break key is seen meanwhile.
//
// Ctrl-C is the break key as on a terminal, whose line discipline turns it
// into a signal: it is kept as a flag, not among the typed bytes, and ends
// any wait at once.
#include <emscripten.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "screen/backend.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/render.h"

namespace {

// How long a computation runs at most before the page gets its events.
constexpr double YieldEveryMs = 40;

// What xterm.js does of the sequences beyond the baseline: it erases in the
// background in force, has ECH, REP, scroll regions, 24-bit colours, the
// cursor shapes of DECSCUSR and synchronized output.
constexpr TerminalCaps XtermJsCaps = {
    .backgroundErase = true,
    .eraseCharacters = true,
    .repeatCharacter = true,
    .shiftRows = true,
    .truecolor = true,
    .cursorShape = CursorShapes::Decscusr,
    .synchronized = true,
};

// The display and what the program has sent to it.
struct DisplayState {
  RenderState shown;  // what the terminal shows, as the renderer knows it
  Buffer frame;       // the bytes of the update being made
  int bellsPending;   // beeps to send with the next update
};

// Bytes typed and not yet made into keys.
struct KeyboardState {
  KeyDecoder decoder;  // the escape sequence in progress, if any
  uint8_t bytes[256];  // the last taken from the page
  size_t length;       // bytes in it
  size_t pos;          // the next byte to decode
};

// Pauses are measured on the page's monotonic clock, in milliseconds.
struct PauseClock {
  double pauseFrom;  // the last pause's deadline, the end of the last key wait, or the start
  double lastYield;  // when the page last had its events
};

// A long computation's progress, handed to the page when it gets its events.
struct ProgressState {
  long done, count;
  bool shown;  // the page was told of it: it is told of the end too
};

DisplayState Display;
KeyboardState Keyboard;
PauseClock Clock;
ProgressState Progress;

// The page's side. Typed bytes wait in Module.accrueInput.bytes; a wait
// leaves its wake-up in Module.accrueInput.wake, which a key or the break
// key calls.

EM_JS(void, HookKeys, (), {
  const input = {bytes : [], breakPressed : false, wake : null};
  const encoder = new TextEncoder();
  Module.accrueInput = input;
  Module.accrueKeys = Module.terminal.onData(function(data) {
    var bytes = encoder.encode(data);
    const ctrlC = bytes.indexOf(3);
    if (ctrlC >= 0) {
      input.breakPressed = true;
      bytes = bytes.subarray(0, ctrlC);
    }
    for (const byte of bytes) input.bytes.push(byte);
    if (input.wake) input.wake(ctrlC >= 0);
  });
});

EM_JS(void, UnhookKeys, (), {
  Module.accrueKeys.dispose();
  Module.accrueInput.bytes.length = 0;
});

EM_JS(void, WriteToTerminal, (const uint8_t* bytes, size_t length),
      { Module.terminal.write(HEAPU8.slice(bytes, bytes + length)); });

// Moves up to capacity typed bytes into out; returns how many.
EM_JS(int, TakeTypedBytes, (uint8_t * out, int capacity), {
  const typed = Module.accrueInput.bytes;
  const count = Math.min(typed.length, capacity);
  HEAPU8.set(typed.splice(0, count), out);
  return count;
});

EM_JS(bool, BreakPressed, (), { return Module.accrueInput.breakPressed; });

EM_JS(void, ForgetTyped, (), {
  Module.accrueInput.bytes.length = 0;
  Module.accrueInput.breakPressed = false;
});

// Suspends the program until the break key, a key too where keysToo, or
// ms milliseconds (none where ms is negative); false when the time ran out.
EM_ASYNC_JS(bool, WaitForInput, (int ms, bool keysToo), {
  const input = Module.accrueInput;
  if (input.breakPressed || (keysToo && input.bytes.length > 0)) return true;
  return await new Promise(function(resolve) {
    const end = function(woken) {
      clearTimeout(timer);
      input.wake = null;
      resolve(woken);
    };
    const timer = ms >= 0 ? setTimeout(end, ms, false) : 0;
    input.wake = function(isBreak) {
      if (keysToo || isBreak) end(true);
    };
  });
});

// Lets the page take its events, keys and drawing, and resumes at once
// after them: a message task, which unlike a timer a hidden page does not
// slow down.
EM_ASYNC_JS(void, YieldToPage, (), {
  await new Promise(function(resolve) {
    const channel = new MessageChannel();
    channel.port1.onmessage = resolve;
    channel.port2.postMessage(0);
  });
});

EM_JS(void, ReportProgress, (long done, long count), {
  if (Module.onProgress) Module.onProgress(done, count);
});

// Writes the last bytes; the page is told the exit code once the terminal
// has taken them, the last screen whole.
EM_JS(void, WriteLastToTerminal, (const uint8_t* bytes, size_t length, int code), {
  Module.terminal.write(
      HEAPU8.slice(bytes, bytes + length), function() { Module.onEnd(code); });
});

// Suspends the program for good: what it showed stays on the page.
EM_ASYNC_JS(void, WaitForever, (), { await new Promise(function(){}); });

void WriteFrame() {
  Buffer& frame = Display.frame;
  if (frame.length == 0) return;
  MarkSynchronized(Display.shown.caps, frame);
  WriteToTerminal(frame.bytes, frame.length);
  frame.length = 0;
}

int EndKeyWait(int key) {
  Clock.pauseFrom = Clock.lastYield = emscripten_get_now();
  return key;
}

// The key that the bytes taken so far complete, or -1.
int DecodeTypedKey() {
  for (;;) {
    const int key = DecodeNextKey(Keyboard.decoder, Keyboard.bytes, Keyboard.pos, Keyboard.length);
    if (key >= 0) return key;
    Keyboard.pos = 0;
    Keyboard.length = static_cast<size_t>(TakeTypedBytes(Keyboard.bytes, sizeof Keyboard.bytes));
    if (Keyboard.length == 0) return -1;
  }
}

}  // namespace

void BackendStart() {
  Display.shown.caps = XtermJsCaps;
  HookKeys();
  Clock.pauseFrom = Clock.lastYield = emscripten_get_now();
  Display.frame.length = 0;
  StartTerminal(Display.frame);
  ClearTerminal(Display.shown, Display.frame);
  WriteFrame();
}

void BackendPresent() {
  Buffer& frame = Display.frame;
  frame.length = 0;
  for (; Display.bellsPending > 0; --Display.bellsPending) AppendBytes(frame, "\a");
  RenderScreen(Display.shown, VideoMemory, CursorColumn, CursorRow, CursorShape, frame);
  WriteFrame();
}

// Nothing resizes the page's terminal or stops the program: the events
// pending are the page's, which it takes here at most every YieldEveryMs
// during a long computation.
void BackendHandlePendingEvents() {
  const double now = emscripten_get_now();
  if (now - Clock.lastYield < YieldEveryMs) return;
  if (Progress.count > 0) {
    ReportProgress(Progress.done, Progress.count);
    Progress.shown = true;
  }
  YieldToPage();
  Clock.lastYield = emscripten_get_now();
}

int BackendReadKey() {
  for (;;) {
    if (BreakPressed()) return EndKeyWait(KeyBreak);
    const int key = DecodeTypedKey();
    if (key >= 0) return EndKeyWait(key);
    const bool waiting = DecoderWaiting(Keyboard.decoder);
    if (!WaitForInput(waiting ? EscapeTimeoutMs : -1, true)) {
      // nothing followed the start of a key in time
      const int timedOut = DecodeKeyTimeout(Keyboard.decoder);
      if (timedOut >= 0) return EndKeyWait(timedOut);
    }
  }
}

// A pause ends when the clock reaches its deadline, ms after where it
// counts from, so the time spent drawing since then is part of it. The next
// pause counts from this one's deadline; where drawing took the whole pause
// already, from now.
void BackendPause(unsigned ms) {
  const double deadline = Clock.pauseFrom + ms;
  for (bool waited = false;; waited = true) {
    const double now = emscripten_get_now();
    Clock.pauseFrom = deadline;
    if (now >= deadline) {
      if (!waited) Clock.pauseFrom = now;
      Clock.lastYield = now;
      return;
    }
    if (BreakPressed()) return;
    WaitForInput(static_cast<int>(std::ceil(deadline - now)), false);
  }
}

void BackendBeep() {
  if (Display.bellsPending < 4) ++Display.bellsPending;
}

void BackendShowProgress(long done, long count) {
  Progress.done = done;
  Progress.count = count;
  if (done < count) return;
  if (Progress.shown) ReportProgress(done, count);
  Progress = {};
}

bool BackendBreakPending() {
  return BreakPressed();
}

void BackendDiscardInput() {
  ForgetTyped();
  Keyboard.length = Keyboard.pos = 0;
  Keyboard.decoder = KeyDecoder{};
}

// The last screen stays as it is, without the cursor: no key is read any
// more.
void BackendExit(int code) {
  UnhookKeys();
  Buffer& frame = Display.frame;
  frame.length = 0;
  AppendBytes(frame, "\x1b[?25l");
  WriteLastToTerminal(frame.bytes, frame.length, code);
  for (;;) WaitForever();
}
