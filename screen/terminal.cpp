// The console's back end on a real terminal. The screen is the top-left
// 80 x 25 of the terminal's main screen, brought up to date by the renderer
// in one write per update; keys come from standard input through the key
// decoder. Raw mode is taken at the start and given back on every way out:
// the normal end, failed input and output, the signals that end or stop the
// program and the crash signals all pass through RestoreTerminal.
//
// Signals that only report something (a resize, a resume, the break key)
// set a flag and write a byte into a pipe that every wait polls beside the
// keyboard, so nothing but flags and a write happens inside a handler.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "screen/backend.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/render.h"

namespace {

constexpr int KeyboardFd = STDIN_FILENO;
constexpr int DisplayFd = STDOUT_FILENO;

// What gives the display back: colours reset, the cursor shown in the
// terminal's own shape. Written as they stand, also from signal handlers.
constexpr char ResetBytes[] = "\x1b[0m\x1b[?25h\x1b[0 q";
// A cleared display with the terminal's colours and the cursor at the top left.
constexpr char ClearBytes[] = "\x1b[0m\x1b[H\x1b[2J";
constexpr char SmallTerminalNotice[] = "Увеличьте окно терминала: нужно не меньше 80 × 25";
constexpr char NoTerminalMessage[] =
    "accrue: нужен терминал: стандартный ввод и вывод должны быть терминалом\n";
constexpr char NoPipeMessage[] = "accrue: не удалось подготовить терминал\n";

termios OriginalTermios;
termios RawTermios;
// The terminal is in raw mode and the display is the program's.
volatile sig_atomic_t TerminalTaken;
volatile sig_atomic_t BreakPressed;
volatile sig_atomic_t Resized;
volatile sig_atomic_t Resumed;
int WakePipe[2] = {-1, -1};

RenderState Display;
Buffer Frame;
int TerminalColumns = ScreenColumns;
bool TerminalTooSmall;
int BellsPending;

KeyDecoder Decoder;
uint8_t TypedBytes[256];
size_t TypedLength;
size_t TypedPos;

// Where the next pause counts from: the last pause's deadline, the end of
// the last key wait, or the start.
timespec PauseStart;
// Nanoseconds the program has spent stopped by Ctrl-Z or held by a terminal
// too small for the screen, all told; a pause does not count them.
std::atomic<int64_t> StoppedNs;
static_assert(std::atomic<int64_t>::is_always_lock_free, "the suspend handler adds to it");
// StoppedNs when PauseStart was last set.
int64_t StoppedAtPauseStart;

// Signals whose handlers write to the terminal or report to the waits. The
// reporting ones are held back while a frame is written, so that a suspend
// never splits one; the ending ones only while the program ends, so that a
// terminal that stopped reading cannot keep the program from ending.
constexpr int ReportingSignals[] = {SIGTSTP, SIGINT, SIGWINCH, SIGCONT};
constexpr int EndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Everything below up to the handlers is async-signal-safe.

void WriteAllBestEffort(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

timespec Now() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

int64_t NanosecondsSince(const timespec& start) {
  const timespec now = Now();
  return (now.tv_sec - start.tv_sec) * int64_t{1000000000} + (now.tv_nsec - start.tv_nsec);
}

// Appends text; safe in a signal handler.
char* AppendText(char* out, const char* text) {
  while (*text != 0) *out++ = *text++;
  return out;
}

// Appends a number's decimal digits; safe in a signal handler.
char* AppendNumber(char* out, unsigned number) {
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

// Gives the terminal back as it was found; does nothing when it is not
// the program's. Any escape sequence that a frame cut short left open is
// cancelled and the scroll region is the whole display again. The cursor
// goes where the shell is to go on: at the program's own cursor when the
// program ended normally (the start of the bottom row), otherwise on a line
// of its own below the picture, so that what the shell writes next does not
// land inside it; while the size notice stands, on the line after it.
void RestoreTerminal(bool atProgramCursor) {
  if (!TerminalTaken) return;
  TerminalTaken = 0;
  char bytes[64];
  char* out = AppendText(bytes, "\x18\x1b[r");
  if (TerminalTooSmall) {
    *out++ = '\r';
    *out++ = '\n';
  } else {
    const bool below = !atProgramCursor;
    *out++ = '\x1b';
    *out++ = '[';
    out = AppendNumber(out, below ? ScreenRows : CursorRow + 1u);
    *out++ = ';';
    out = AppendNumber(out, below ? 1 : CursorColumn + 1u);
    *out++ = 'H';
    if (below) *out++ = '\n';
  }
  out = AppendText(out, ResetBytes);
  WriteAllBestEffort(DisplayFd, bytes, static_cast<size_t>(out - bytes));
  tcsetattr(KeyboardFd, TCSANOW, &OriginalTermios);
}

void TakeTerminal() {
  TerminalTaken = 1;
  tcsetattr(KeyboardFd, TCSANOW, &RawTermios);
}

void WakeWaits() {
  char byte = 0;
  ssize_t n = write(WakePipe[1], &byte, 1);  // a full pipe has woken the waits already
  (void)n;
}

void SetSignalsBlocked(int how, const int* signals, size_t count) {
  sigset_t set;
  sigemptyset(&set);
  for (size_t i = 0; i < count; ++i) sigaddset(&set, signals[i]);
  sigprocmask(how, &set, nullptr);
}

void SetSignalBlocked(int how, int signal) {
  SetSignalsBlocked(how, &signal, 1);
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
  Report(BreakPressed);
}

void OnResize(int) {
  Report(Resized);
}

void OnContinue(int) {
  Report(Resumed);
}

// Ctrl-Z: the terminal is given back and the program stops; once it is
// continued, raw mode again and the whole screen is drawn anew.
void OnSuspend(int) {
  int savedErrno = errno;
  bool taken = TerminalTaken;
  RestoreTerminal(false);
  SetDefaultAction(SIGTSTP);
  SetSignalBlocked(SIG_UNBLOCK, SIGTSTP);
  // The shell may have stopped the rest of the job, reported it and
  // continued it already while this handler ran: then the continue is
  // pending here (its handler is held back), and stopping now would never
  // end.
  sigset_t pending;
  sigpending(&pending);
  if (!sigismember(&pending, SIGCONT)) {
    const timespec stopped = Now();
    raise(SIGTSTP);
    StoppedNs += NanosecondsSince(stopped);  // continued
  }
  SetSignalBlocked(SIG_BLOCK, SIGTSTP);
  InstallHandler(SIGTSTP, OnSuspend, SA_RESTART);
  if (taken) TakeTerminal();
  Resumed = 1;
  WakeWaits();
  errno = savedErrno;
}

// SIGTERM, SIGHUP, SIGQUIT: the terminal is given back, then the program
// ends by the same signal, so that its parent sees why.
void OnEndingSignal(int signal) {
  RestoreTerminal(false);
  SetDefaultAction(signal);
  SetSignalBlocked(SIG_UNBLOCK, signal);
  raise(signal);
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
  sigemptyset(&action.sa_mask);  // one handler at a time touches the terminal
  for (int other : ReportingSignals) sigaddset(&action.sa_mask, other);
  for (int other : EndingSignals) sigaddset(&action.sa_mask, other);
  sigaction(signal, &action, nullptr);
}

// The handlers end here.

void InstallHandlers() {
  InstallHandler(SIGINT, OnBreak, SA_RESTART);
  InstallHandler(SIGWINCH, OnResize, SA_RESTART);
  InstallHandler(SIGCONT, OnContinue, SA_RESTART);
  InstallHandler(SIGTSTP, OnSuspend, SA_RESTART);
  for (int signal : EndingSignals) InstallHandler(signal, OnEndingSignal, SA_RESTART);
  for (int signal : CrashSignals) InstallHandler(signal, OnCrash, SA_RESETHAND | SA_NODEFER);
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void BlockTerminalSignals() {
  SetSignalsBlocked(SIG_BLOCK, ReportingSignals, sizeof ReportingSignals / sizeof(int));
  SetSignalsBlocked(SIG_BLOCK, EndingSignals, sizeof EndingSignals / sizeof(int));
}

void UnblockTerminalSignals() {
  SetSignalsBlocked(SIG_UNBLOCK, ReportingSignals, sizeof ReportingSignals / sizeof(int));
  SetSignalsBlocked(SIG_UNBLOCK, EndingSignals, sizeof EndingSignals / sizeof(int));
}

// Every way out of the program on the terminal passes here.
[[noreturn]] void LeaveProgram(int code) {
  BlockTerminalSignals();
  RestoreTerminal(code == 0);
  exit(code);
}

// Raw mode: bytes as they are typed, no echo, no translation of carriage
// returns and no flow control; Ctrl-C and Ctrl-Z still raise their signals,
// without discarding output already on its way.
termios RawModeOf(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
  raw.c_lflag &= ~(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_lflag |= ISIG | NOFLSH;
  raw.c_cflag &= ~(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

bool AnnouncesTruecolor() {
  const char* colorTerm = getenv("COLORTERM");
  return colorTerm && (strcmp(colorTerm, "truecolor") == 0 || strcmp(colorTerm, "24bit") == 0);
}

void MeasureTerminal() {
  winsize size;
  if (ioctl(DisplayFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    TerminalColumns = size.ws_col;
    TerminalTooSmall = size.ws_col < ScreenColumns || size.ws_row < ScreenRows;
  } else {  // a terminal that does not tell its size is taken as large enough
    TerminalColumns = ScreenColumns;
    TerminalTooSmall = false;
  }
}

// The start of a whole new picture: the display cleared and nothing on it
// known; where the terminal is too small, the notice asking for more room,
// cut to the terminal's width.
void StartPicture(Buffer& out) {
  MeasureTerminal();
  AppendBytes(out, ClearBytes);
  InvalidateRenderState(Display);
  if (!TerminalTooSmall) return;
  size_t length = 0;
  for (int characters = 0; SmallTerminalNotice[length] != 0; ++length) {
    bool starts = (static_cast<uint8_t>(SmallTerminalNotice[length]) & 0xC0) != 0x80;
    if (starts && characters++ == TerminalColumns) break;
  }
  AppendBytes(out, std::string_view(SmallTerminalNotice, length));
  AppendBytes(out, "\x1b[?25l");
}

void WriteFrame() {
  if (Frame.length == 0) return;
  // A suspend or a resize report must not fall inside a frame.
  SetSignalsBlocked(SIG_BLOCK, ReportingSignals, sizeof ReportingSignals / sizeof(int));
  const uint8_t* bytes = Frame.bytes;
  size_t left = Frame.length;
  bool failed = false;
  while (left > 0 && !failed) {
    ssize_t n = write(DisplayFd, bytes, left);
    if (n > 0) {
      bytes += n;
      left -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {  // output shared in non-blocking mode
      pollfd display = {DisplayFd, POLLOUT, 0};
      failed = poll(&display, 1, -1) < 0 && errno != EINTR;
    } else {
      failed = true;
    }
  }
  Frame.length = 0;
  SetSignalsBlocked(SIG_UNBLOCK, ReportingSignals, sizeof ReportingSignals / sizeof(int));
  if (failed) LeaveProgram(1);
}

// Takes the resize and resume reports; true when the picture must be drawn
// anew.
bool TakeReports() {
  bool anew = false;
  if (Resumed) {
    Resumed = 0;
    anew = true;
    BlockTerminalSignals();
    if (TerminalTaken) TakeTerminal();  // after a stop that passed by the handler
    UnblockTerminalSignals();
  }
  if (Resized) {
    Resized = 0;
    anew = true;
  }
  return anew;
}

void PresentFrame(bool anew) {
  Frame.length = 0;
  if (anew) StartPicture(Frame);
  for (; BellsPending > 0; --BellsPending) AppendBytes(Frame, "\a");
  if (!TerminalTooSmall)
    RenderScreen(Display, VideoMemory, CursorColumn, CursorRow, CursorShape, Frame);
  WriteFrame();
}

void DrainWakePipe() {
  char bytes[64];
  while (read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

void AddNanoseconds(timespec& time, int64_t ns) {
  ns += time.tv_nsec;
  time.tv_sec += ns / 1000000000;
  time.tv_nsec = ns % 1000000000;
}

int EndKeyWait(int key) {
  PauseStart = Now();
  StoppedAtPauseStart = StoppedNs;
  return key;
}

// While the terminal is too small for the screen, the program holds still
// and only the notice shows: until a resize makes room, or the break key.
// Keys typed meanwhile stay unread, for when the screen is back; the time
// held does not count in a pause.
void HoldWhileTooSmall() {
  const timespec held = Now();
  while (TerminalTooSmall && !BreakPressed) {
    pollfd wake = {WakePipe[0], POLLIN, 0};
    int ready = poll(&wake, 1, -1);
    if (ready > 0) DrainWakePipe();
    if (ready < 0 && errno != EINTR && errno != EAGAIN) LeaveProgram(1);
    if (TakeReports()) PresentFrame(true);
  }
  StoppedNs += NanosecondsSince(held);
}

// Reads what standard input holds; its end or a failure ends the program.
void ReadTypedBytes() {
  ssize_t n = read(KeyboardFd, TypedBytes, sizeof TypedBytes);
  if (n > 0) {
    TypedLength = static_cast<size_t>(n);
    TypedPos = 0;
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  LeaveProgram(1);
}

}  // namespace

void BackendStart() {
  if (!isatty(KeyboardFd) || !isatty(DisplayFd) || tcgetattr(KeyboardFd, &OriginalTermios) != 0) {
    WriteAllBestEffort(STDERR_FILENO, NoTerminalMessage, sizeof NoTerminalMessage - 1);
    exit(1);
  }
  if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    WriteAllBestEffort(STDERR_FILENO, NoPipeMessage, sizeof NoPipeMessage - 1);
    exit(1);
  }
  RawTermios = RawModeOf(OriginalTermios);
  Display.truecolor = AnnouncesTruecolor();
  InstallHandlers();
  BlockTerminalSignals();
  TakeTerminal();
  UnblockTerminalSignals();
  PauseStart = Now();
  StoppedAtPauseStart = StoppedNs;
  Frame.length = 0;
  StartPicture(Frame);
  WriteFrame();
}

void BackendPresent() {
  PresentFrame(TakeReports());
}

void BackendRedrawIfAsked() {
  if (Resumed || Resized) PresentFrame(TakeReports());
}

int BackendReadKey() {
  for (;;) {
    if (BreakPressed) return EndKeyWait(KeyBreak);
    if (TakeReports()) PresentFrame(true);
    if (TerminalTooSmall) {
      HoldWhileTooSmall();
      continue;
    }
    while (TypedPos < TypedLength) {
      int key = DecodeKeyByte(Decoder, TypedBytes[TypedPos++]);
      if (key >= 0) return EndKeyWait(key);
    }
    pollfd sources[2] = {{KeyboardFd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
    int ready = poll(sources, 2, DecoderWaiting(Decoder) ? EscapeTimeoutMs : -1);
    if (ready < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      LeaveProgram(1);
    }
    if (ready == 0) {  // nothing followed the start of a key in time
      int key = DecodeKeyTimeout(Decoder);
      if (key >= 0) return EndKeyWait(key);
      continue;
    }
    if (sources[1].revents) DrainWakePipe();
    if (sources[0].revents) ReadTypedBytes();
  }
}

void BackendPause(unsigned ms) {
  // The deadline moves on by whatever time the program spends stopped.
  int64_t stoppedCounted = StoppedAtPauseStart;
  timespec deadline = PauseStart;
  AddNanoseconds(deadline, int64_t{ms} * 1000000);
  for (bool waited = false;; waited = true) {
    int64_t stopped = StoppedNs;
    AddNanoseconds(deadline, stopped - stoppedCounted);
    stoppedCounted = stopped;
    timespec now = Now();
    PauseStart = deadline;
    if (!Before(now, deadline)) {
      if (!waited) PauseStart = now;  // drawing took the whole pause already
      break;
    }
    if (BreakPressed) break;
    if (TerminalTooSmall) {
      HoldWhileTooSmall();
      continue;
    }
    timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
      left.tv_nsec += 1000000000;
      --left.tv_sec;
    }
    pollfd wake = {WakePipe[0], POLLIN, 0};
    int ready = ppoll(&wake, 1, &left, nullptr);
    if (ready > 0) DrainWakePipe();
    if (ready < 0 && errno != EINTR) break;
    if (TakeReports()) PresentFrame(true);
  }
  StoppedAtPauseStart = stoppedCounted;
}

void BackendBeep() {
  if (BellsPending < 4) ++BellsPending;
}

bool BackendBreakPending() {
  return BreakPressed != 0;
}

void BackendDiscardInput() {
  BreakPressed = 0;
  TypedLength = TypedPos = 0;
  Decoder = KeyDecoder{};
  tcflush(KeyboardFd, TCIFLUSH);
}

void BackendExit(int code) {
  LeaveProgram(code);
}
