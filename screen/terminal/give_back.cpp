#include "screen/terminal/give_back.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "messages/message_charset.h"
#include "screen/keys.h"
#include "screen/terminal/terminal_state.h"
#include "screen/utf8.h"

namespace {

// Signals whose handlers write to the terminal or report to the waits. The
// suspend is held back while a frame is written, so that it never splits
// one; the ending ones only while the program ends, so that a terminal
// that stopped reading cannot keep the program from ending. The ending
// ones are every other signal whose default action ends the process, the
// real-time ones too (added at the start: their numbers are the C
// library's); each gives the terminal back and ends the program by itself.
constexpr int ReportingSignals[] = {SIGTSTP, SIGINT, SIGWINCH, SIGCONT};
constexpr int EndingSignals[] = {
    SIGTERM,   SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF,   SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP, SIGIO,   SIGPIPE,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything below up to the handlers is async-signal-safe.

// Appends text; safe in a signal handler.
char* AppendText(char* out, const char* text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

// Whether the bytes of a frame cut short after sent of them end inside an
// escape sequence, a control string or a UTF-8 character.
bool EndsInsideSequence(const uint8_t* bytes, size_t sent) {
  enum { Text, Escape, Csi, String, StringEscape } state = Text;
  int continuations = 0;
  for (size_t i = 0; i < sent; ++i) {
    const uint8_t byte = bytes[i];
    switch (state) {
      case Text:
        if (byte == 0x1B) state = Escape;
        if (continuations > 0 && IsUtf8Continuation(byte))
          --continuations;
        else
          continuations = Utf8LeadLength(byte) > 1 ? Utf8LeadLength(byte) - 1 : 0;
        break;
      case Escape:
        state = byte == '[' ? Csi : byte == ']' || byte == 'P' ? String : Text;
        break;
      case Csi:
        if (byte >= 0x40 && byte <= 0x7E) state = Text;
        break;
      case String:
        if (byte == 0x07) state = Text;
        if (byte == 0x1B) state = StringEscape;
        break;
      case StringEscape:
        state = byte == '\\' ? Text : String;
        break;
    }
  }
  return state != Text || continuations > 0;
}

}  // namespace

void WriteMessage(const Message& message) {
  char converted[1024];
  const std::string_view text =
      ConvertMessage(PickMessageText(message), converted, sizeof converted);
  WriteAll(STDERR_FILENO, text.data(), text.size(), GiveBackMs);
}

// Gives the terminal back as it was found, its modes as a well-behaved
// program leaves them; does nothing when it is not the program's. The
// settings come back first, since they need no output. Where a frame was
// cut short inside a sequence, what it began is cancelled; the colours are
// reset before anything can scroll, and the scroll region is the whole
// display again. The cursor goes where the shell is to go on
// (PlaceCursorAtEnd). A terminal that does not take the bytes holds the program no longer than
// GiveBackMs.
//
// A stop can reach the program after the shell has taken the terminal back:
// where a process around it stopped first (make run, a subshell), the shell
// saw the job stopped, put back its own settings and made itself the
// foreground. Then the settings are left as the shell put them, and SIGTTOU
// is held back meanwhile, so that neither the settings nor the bytes stop
// the program half-way through, with its title still up.
void RestoreTerminal(bool atProgramCursor) {
  if (!Tty.taken) return;
  Tty.taken = 0;
  sigset_t ttou, before;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &before);
  if (!Tty.controlling || tcgetpgrp(KeyboardFd) == getpgrp())
    tcsetattr(KeyboardFd, TCSANOW, &Tty.original);
  char bytes[64 + TerminalEndLongest];
  char* out = bytes;
  if (Frame.open &&
      (Frame.writing || EndsInsideSequence(Frame.bytes, static_cast<size_t>(Frame.sent))))
    *out++ = '\x18';
  for (sig_atomic_t i = 0; i < Tty.endLength; ++i) *out++ = Tty.endBytes[i];
  out += MakeEndingMove(
      PlaceCursorAtEnd(Terminal.pictureShown, atProgramCursor, Terminal.endColumn, Terminal.endRow),
      out);
  if (Title.saved) {
    out = AppendText(out, PopTitle);
    Title.saved = 0;
  }
  WriteAll(Tty.displayFd, bytes, static_cast<size_t>(out - bytes), GiveBackMs);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void TakeTerminal() {
  Tty.taken = 1;
  tcsetattr(KeyboardFd, TCSANOW, &Tty.raw);
}

namespace {

void WakeWaits() {
  char byte = 0;
  ssize_t n = write(Reports.wakePipe[1], &byte, 1);  // a full pipe has woken the waits already
  (void)n;
}

}  // namespace

void HoldSignals(bool hold, std::initializer_list<const sigset_t*> sets) {
  sigset_t all;
  sigemptyset(&all);
  for (const sigset_t* set : sets)
    for (int signal = 1; signal < NSIG; ++signal)
      if (sigismember(set, signal) == 1) sigaddset(&all, signal);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &all, nullptr);
}

namespace {

void HoldSignal(bool hold, int signal) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void SetDefaultAction(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

void InstallHandler(int signal, void (*handler)(int), int flags);

// What the reporting handlers do: the flag set, the waits woken.
void Report(volatile sig_atomic_t& flag) {
  int savedErrno = errno;
  flag = 1;
  WakeWaits();
  errno = savedErrno;
}

void OnBreak(int) {
  Report(Reports.breakPressed);
}

void OnResize(int) {
  Report(Reports.resized);
}

void OnContinue(int) {
  Report(Reports.resumed);
}

// Ctrl-Z: the terminal is given back and the program stops; once it is
// continued, raw mode again and the whole screen is drawn anew.
void OnSuspend(int) {
  int savedErrno = errno;
  bool taken = Tty.taken;
  RestoreTerminal(false);
  SetDefaultAction(SIGTSTP);
  HoldSignal(false, SIGTSTP);
  // The shell may have stopped the rest of the job, reported it and
  // continued it already while this handler ran: then the continue is
  // pending here (its handler is held back), and stopping now would never
  // end.
  sigset_t pending;
  sigpending(&pending);
  int64_t stoppedFor = 0;
  if (!sigismember(&pending, SIGCONT)) {
    const int64_t stopped = MonotonicNs();
    raise(SIGTSTP);
    stoppedFor = MonotonicNs() - stopped;  // continued
  }
  HoldSignal(true, SIGTSTP);
  StoppedNs.Add(stoppedFor);
  InstallHandler(SIGTSTP, OnSuspend, SA_RESTART);
  if (taken) TakeTerminal();
  Reports.resumed = 1;
  WakeWaits();
  errno = savedErrno;
}

// An ending signal: the terminal is given back, then the program ends by
// the same signal, so that its parent sees why.
void OnEndingSignal(int signal) {
  RestoreTerminal(false);
  EndBySignal(signal);
}

// A crash: the terminal is given back and the signal's default action,
// already reinstated, ends the program as it would have.
void OnCrash(int signal) {
  RestoreTerminal(false);
  raise(signal);
}

void InstallHandler(int signal, void (*handler)(int), int flags) {
  struct sigaction action = {};
  action.sa_handler = handler;
  action.sa_flags = flags;
  action.sa_mask = Signals.ending;  // one handler at a time touches the terminal
  for (int other : ReportingSignals) sigaddset(&action.sa_mask, other);
  sigaction(signal, &action, nullptr);
}

// The handlers end here.

void MakeSignalSets() {
  sigemptyset(&Signals.reporting);
  for (int signal : ReportingSignals) sigaddset(&Signals.reporting, signal);
  sigemptyset(&Signals.ending);
  for (int signal : EndingSignals) sigaddset(&Signals.ending, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&Signals.ending, signal);
  sigemptyset(&Signals.suspend);
  sigaddset(&Signals.suspend, SIGTSTP);
}

}  // namespace

void InstallHandlers() {
  MakeSignalSets();
  InstallHandler(SIGINT, OnBreak, SA_RESTART);
  InstallHandler(SIGWINCH, OnResize, SA_RESTART);
  InstallHandler(SIGCONT, OnContinue, SA_RESTART);
  InstallHandler(SIGTSTP, OnSuspend, SA_RESTART);
  for (int signal = 1; signal < NSIG; ++signal)
    if (sigismember(&Signals.ending, signal) == 1)
      InstallHandler(signal, OnEndingSignal, SA_RESTART);
  for (int signal : CrashSignals) InstallHandler(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
}

void LeaveProgram(int code) {
  HoldSignals(true, {&Signals.reporting, &Signals.ending});
  Terminal.endColumn = CursorColumn;
  Terminal.endRow = CursorRow;
  RestoreTerminal(code == 0);
  exit(code);
}

// Raw mode: bytes as they are typed, no echo, no translation of carriage
// returns and no flow control; Ctrl-C and Ctrl-Z still raise their signals,
// without discarding output already on its way. Ctrl-C is the break key
// whatever character the terminal had for it, so that it ends pauses and
// computations too; the suspend and quit characters stay as they were.
// On a terminal that is not the program's controlling one its signals
// would reach other processes: there no key raises one, and Ctrl-C comes
// as its byte.
termios RawModeOf(const termios& original, bool controlling) {
  termios raw = original;
  raw.c_cc[VINTR] = BreakByte;
  for (int special : {VQUIT, VSUSP})
    if (raw.c_cc[special] == BreakByte) raw.c_cc[special] = _POSIX_VDISABLE;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  if (!controlling) raw.c_lflag &= ~ISIG;
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}
