// The console's back end in a web browser. The screen is an xterm.js
// terminal of 80 x 25 cells on the page, brought up to date by the renderer
// in one write per update; keys are the bytes xterm.js sends for them, fed
// to the key decoder. Frames, key waits and pauses are the byte display's
// (byte_display.h); what is here is the page's own: its hooks, its clock
// and its turn at its events. The page hands the terminal over as
// Module.terminal and learns of the program's end through Module.onEnd(code).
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

#include <cstddef>
#include <cstdint>
#include <span>

#include "screen/backend.h"
#include "screen/byte_display.h"
#include "screen/render.h"

namespace {

// How long a computation runs at most before the page gets its events.
constexpr int64_t YieldEveryNs = 40 * NsPerMs;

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

// A long computation's progress, handed to the page when it gets its events.
struct ProgressState {
  int64_t done, count;
  bool shown;  // the page was told of it: it is told of the end too
};

ProgressState Progress;

// The page's side, all of it. The page hands over:
//
//   Module.terminal                 its xterm.js terminal, 80 x 25
//   Module.onEnd(code)              called with the exit code once the last
//                                   screen is shown
//   Module.onProgress(done, count)  called, where the page has it, with a
//                                   long computation's progress
//   Module.onInputWindow(window)    called, where the page has it, with the
//                                   dialogue's window before anything is
//                                   drawn (by calculator/web_main.cpp)
//
// and the program calls into it through these, each defined below:
//
//   HookKeys, UnhookKeys    start and stop taking the terminal's key bytes
//   WriteToTerminal         writes a frame
//   TakeTypedBytes          moves typed bytes into the program's memory
//   PageBreakPressed        whether Ctrl-C was pressed and not yet acted on
//   ForgetTyped             drops the bytes typed and the Ctrl-C
//   WaitForPageInput        suspends the program until a key, the break key
//                           or a timeout
//   YieldToPage             suspends it while the page takes its events
//   ReportProgress          hands a computation's progress to the page
//   WriteLastToTerminal     writes the last frame, then tells of the end
//   WaitForever             suspends the program for good
//
// Typed bytes wait in Module.accrueInput.bytes; a wait leaves its wake-up
// in Module.accrueInput.wake, which a key or the break key calls.

EM_JS(void, HookKeys, (int breakByte), {
  const input = {bytes : [], breakPressed : false, wake : null};
  const encoder = new TextEncoder();
  Module.accrueInput = input;
  Module.accrueKeys = Module.terminal.onData(function(data) {
    var bytes = encoder.encode(data);
    const breakAt = bytes.indexOf(breakByte);
    if (breakAt >= 0) {
      input.breakPressed = true;
      bytes = bytes.subarray(0, breakAt);
    }
    for (const byte of bytes) input.bytes.push(byte);
    if (input.wake) input.wake(breakAt >= 0);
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

EM_JS(bool, PageBreakPressed, (), { return Module.accrueInput.breakPressed; });

EM_JS(void, ForgetTyped, (), {
  Module.accrueInput.bytes.length = 0;
  Module.accrueInput.breakPressed = false;
});

// Suspends the program until the break key, a key too where keysToo, or
// ms milliseconds (none where ms is negative); false when the time ran out.
EM_ASYNC_JS(bool, WaitForPageInput, (int ms, bool keysToo), {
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

// The counts as JavaScript numbers, exact to 2^53.
EM_JS(void, ReportProgress, (double done, double count), {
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

}  // namespace

// The byte display's primitives.

int64_t ReadDisplayClock() {
  return static_cast<int64_t>(emscripten_get_now() * NsPerMs);
}

void SendToDisplay(const uint8_t* bytes, size_t length) {
  WriteToTerminal(bytes, length);
}

void StartPicture(Buffer& out) {
  StartTerminal(out);
  ClearTerminal(Display.shown, out);
}

// Nothing resizes the page's terminal or stops the program.
bool TakeRedrawRequests() {
  return false;
}

// Bytes the page holds already are taken without a wait.
bool WaitForInput(int64_t ns, bool keysToo) {
  if (keysToo) {
    const std::span<uint8_t> room = KeyboardRoom();
    const int taken = TakeTypedBytes(room.data(), static_cast<int>(room.size()));
    Keyboard.length += static_cast<size_t>(taken);
    if (taken > 0) return true;
  }
  return WaitForPageInput(ns < 0 ? -1 : static_cast<int>((ns + NsPerMs - 1) / NsPerMs), keysToo);
}

bool BreakKeyPressed() {
  return PageBreakPressed();
}

void DropTypedInput() {
  ForgetTyped();
}

// The console's seam, where the byte display leaves it to the page.

void BackendStart() {
  Display.shown.caps = XtermJsCaps;
  HookKeys(BreakByte);
  CountPausesFromNow();
  WriteNewPicture();
}

// The events pending are the page's, which it takes here at most every
// YieldEveryNs during a long computation.
void BackendHandlePendingEvents() {
  if (ReadProgramTime() - Clock.lastWaitEnd < YieldEveryNs) return;
  if (Progress.count > 0) {
    ReportProgress(static_cast<double>(Progress.done), static_cast<double>(Progress.count));
    Progress.shown = true;
  }
  YieldToPage();
  Clock.lastWaitEnd = ReadProgramTime();
}

void BackendShowProgress(int64_t done, int64_t count) {
  Progress.done = done;
  Progress.count = count;
  if (done < count) return;
  if (Progress.shown) ReportProgress(static_cast<double>(done), static_cast<double>(count));
  Progress = {};
}

// The last screen stays as it is; no key is read any more. After a zero
// amount the cursor stays where the program left it, at the start of the
// cleared bottom row, where a terminal's shell goes on; after the other
// ways out that is a line below the picture, which the page has not, and
// the cursor is hidden.
void BackendExit(int code) {
  UnhookKeys();
  Buffer& frame = Display.frame;
  frame.length = 0;
  if (code != 0) AppendBytes(frame, "\x1b[?25l");
  WriteLastToTerminal(frame.bytes, frame.length, code);
  for (;;) WaitForever();
}
