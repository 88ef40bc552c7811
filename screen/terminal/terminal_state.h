// The terminal as the program finds it, takes it and runs it: its file
// descriptors and settings, the frame on its way to the display, the
// signals' reports to the waits, its size and what of the program's is on
// it, its title. Shared by the terminal's units; the signal handlers read
// and write it too, so that whatever they touch is a sig_atomic_t or a
// lock-free atomic.
#pragma once

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "screen/byte_display.h"
#include "screen/console.h"
#include "screen/render.h"

inline constexpr int KeyboardFd = STDIN_FILENO;
inline constexpr int DisplayFd = STDOUT_FILENO;

// The title stack: the terminal's title and icon name pushed, and popped.
inline constexpr char PushTitle[] = "\x1b[22;0t";
inline constexpr char PopTitle[] = "\x1b[23;0t";
// How long the give-back waits for a terminal that does not take its bytes;
// with BreakGraceMs (terminal.cpp), at most a second from a signal to the
// end, however the terminal reads.
inline constexpr int GiveBackMs = 500;

// The terminal's settings, as found and as the program runs it.
struct TtyState {
  termios original;                   // as found at the start; given back on every way out
  termios raw;                        // raw mode, as the program runs
  volatile sig_atomic_t taken;        // raw mode is on and the display is the program's
  char endBytes[TerminalEndLongest];  // what leaves the terminal's modes as they should be
  volatile sig_atomic_t endLength;    // its length
  int displayFd = DisplayFd;  // the display opened anew, non-blocking; standard output where
                              // that failed
  bool controlling;           // the program's controlling terminal: Ctrl-C raises SIGINT
  int64_t keyboardLookedNs;   // when a computation last looked for a typed break key
};

// The frame on its way to the display, as far as the give-back needs it:
// where a frame was cut short inside an escape sequence or a character,
// the terminal is told to drop what it began (CAN).
struct FrameWrite {
  const uint8_t* volatile bytes;  // the frame's bytes
  volatile sig_atomic_t open;     // a frame is on its way and not yet out whole
  volatile sig_atomic_t sent;     // its bytes written so far
  volatile sig_atomic_t writing;  // inside write(): how many went out is not known
};

// What the signal handlers report to the waits. Each handler sets its flag
// and writes a byte into the pipe that every wait polls.
struct SignalReports {
  volatile sig_atomic_t breakPressed;  // the break key, not yet acted on
  volatile sig_atomic_t resized;       // the terminal's size may have changed
  volatile sig_atomic_t resumed;       // the program was continued after a stop
  int wakePipe[2] = {-1, -1};          // read end polled by the waits, write end for handlers
};

// The terminal's size and what of the program's is on it. The give-back
// reads the flag and the cursor in the signal handlers too.
struct TerminalDisplay {
  int columns = ScreenColumns;  // the terminal's size, last measured
  int rows = ScreenRows;
  volatile sig_atomic_t pictureShown;  // anything of the program's is on the display
  // The program's cursor at a normal end, 0-based: where the shell goes on.
  volatile sig_atomic_t endColumn, endRow;
};

// The terminal's clock is the monotonic clock less the time the program
// spent stopped by Ctrl-Z, told here. The suspend handler alone adds to it,
// with SIGTSTP held, while the program may be reading it. It is a lock-free
// 64-bit atomic where the target has one; where it has none (armel: ARMv5
// has no 64-bit atomic instruction, and a lock would hang a handler that
// interrupts a reader holding it), the handler makes a count odd while it
// writes, and a read is taken again until the count is even and the same on
// both sides.
class SuspendedTime {
 public:
  void Add(int64_t ns) {
#if ATOMIC_LLONG_LOCK_FREE == 2
    total_ += ns;
#else
    writes_ = writes_ + 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    total_ = total_ + ns;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    writes_ = writes_ + 1;
#endif
  }
  int64_t Read() const {
#if ATOMIC_LLONG_LOCK_FREE == 2
    return total_;
#else
    for (;;) {
      const sig_atomic_t before = writes_;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      const int64_t total = total_;
      std::atomic_signal_fence(std::memory_order_seq_cst);
      if (before % 2 == 0 && writes_ == before) return total;
    }
#endif
  }

 private:
#if ATOMIC_LLONG_LOCK_FREE == 2
  std::atomic<int64_t> total_{0};
#else
  volatile sig_atomic_t writes_ = 0;
  volatile int64_t total_ = 0;
#endif
};
inline SuspendedTime StoppedNs;

// The terminal's title, which shows how far a long computation has come.
// The terminal's own title is pushed on its title stack before the first
// change and popped on the way back, on every way out.
struct TitleState {
  bool settable;                // the terminal has a title and a stack for it
  volatile sig_atomic_t saved;  // the terminal's own title is pushed, the progress shown
  ProgressClock progress;       // how far the computation has come
};

inline TtyState Tty;
inline FrameWrite Frame;
inline TitleState Title;
inline SignalReports Reports;
inline TerminalDisplay Terminal;

// The groups as sets, made once at the start.
struct SignalSets {
  sigset_t reporting;  // ReportingSignals
  sigset_t ending;     // EndingSignals and the real-time signals
  sigset_t suspend;    // SIGTSTP alone
};
inline SignalSets Signals;
