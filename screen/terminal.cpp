// The console's back end on a real terminal. The screen is the top-left
// 80 x 25 of the terminal's main screen, brought up to date by the renderer
// in one write per update; keys come from standard input through the key
// decoder. Frames, key waits and pauses are the byte display's
// (byte_display.h); what is here is the terminal's own: its file
// descriptors, raw mode, size and signals. What the terminal can do comes
// from its terminfo entry and from who it is (identity.h); at the start the
// program asks it a few questions at once and checks that it shows the
// glyphs one column wide. Raw mode is taken at the start and given back on
// every way out: the normal end, failed input and output, every signal that
// ends or stops the program and the crash signals all pass through
// RestoreTerminal, which gives the settings back first and waits for the
// terminal to take its bytes no longer than GiveBackMs.
//
// Signals that only report something (a resize, a resume, the break key)
// set a flag and write a byte into a pipe that every wait polls beside the
// keyboard, so nothing but flags and a write happens inside a handler. The
// display is written through a descriptor of the program's own that never
// blocks, so that a terminal that stopped reading holds no way out.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "screen/backend.h"
#include "screen/byte_display.h"
#include "screen/console.h"
#include "screen/identity.h"
#include "screen/keys.h"
#include "screen/language.h"
#include "screen/render.h"
#include "screen/size_notice.h"
#include "screen/terminfo.h"

namespace {

constexpr int KeyboardFd = STDIN_FILENO;
constexpr int DisplayFd = STDOUT_FILENO;

// The messages, in the language of the user's messages.
constexpr Message NoTerminalMessage = {
    "accrue: needs a terminal: standard input and output must be a terminal\n",
    "accrue: нужен терминал: стандартный ввод и вывод должны быть терминалом\n"};
constexpr Message NoPipeMessage = {"accrue: could not make the terminal ready\n",
                                   "accrue: не удалось подготовить терминал\n"};
constexpr Message UnusableTerminalMessage = {
    "accrue: a terminal of this type (TERM) cannot place the cursor on the screen\n",
    "accrue: терминал этого типа (TERM) не умеет ставить курсор в нужное место экрана\n"};
constexpr Message WideGlyphsMessage = {
    "accrue: the terminal shows Cyrillic letters or box drawing wider than one cell: switch "
    "it to UTF-8 and turn off wide ambiguous-width characters\n",
    "accrue: терминал показывает кириллицу или псевдографику не в одну клетку: включите "
    "UTF-8 и отключите широкие символы неоднозначной ширины\n"};
// For a terminal in an 8-bit code, which would show any other as mojibake:
// plain ASCII in either language, the Russian in Latin letters.
constexpr Message NotUtf8Message = {
    "accrue: the terminal is not in UTF-8; switch it to UTF-8 and start again\n",
    "accrue: terminal ne v UTF-8; pereklyuchite ego v UTF-8 i zapustite snova\n"};

// The start's questions, asked at once: the terminal's name and version
// (XTVERSION), its cursor's style (DECRQSS of DECSCUSR) and its cursor's
// colour (OSC 12). Terminals answer in order, so these answers come before
// the width probe's last one. The Linux console answers none of them and is
// not asked.
constexpr char Questions[] = "\x1b[>0q\x1bP$q q\x1b\\\x1b]12;?\x1b\\";
// The width probe: a letter of neutral East Asian width, then a Cyrillic
// letter and a box-drawing glyph, both of ambiguous width, each group
// followed by a request for the cursor's position; the line is erased
// after them. The first letter takes one column in every UTF-8 terminal
// and two in one in an 8-bit code (both its bytes show there as
// characters); the other two take one column each only where
// ambiguous-width characters are narrow.
constexpr char WidthProbe[] = "Ѣ\x1b[6nа╦\x1b[6n\r\x1b[K";
constexpr int ProbeColumns[2] = {2, 4};  // where the cursor stands after each, from column 1
// How long the answers may take; a terminal silent that long is taken as
// able. The opening's first pause counts this time as its own.
constexpr int WidthAnswerMs = 200;
// The title stack: the terminal's title and icon name pushed, and popped.
constexpr char PushTitle[] = "\x1b[22;0t";
constexpr char PopTitle[] = "\x1b[23;0t";
// How long the give-back waits for a terminal that does not take its bytes,
// and how long a frame may still take once the break key is pressed: at
// most a second from a signal to the end, however the terminal reads.
constexpr int GiveBackMs = 500;
constexpr int BreakGraceMs = 300;
// Without a controlling terminal the break key comes as a byte; during a
// computation the keyboard is looked at this often.
constexpr int64_t KeyboardLookNs = 10 * NsPerMs;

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

// Program time is the monotonic clock less the time the program spent
// stopped by Ctrl-Z or held by a terminal too small for the screen, told
// in two parts: the suspend handler's, which it alone adds to, with
// SIGTSTP held, while the program may be reading it, and the program's own
// for the waits. The handler's is a lock-free 64-bit atomic where the
// target has one; where it has none (armel: ARMv5 has no 64-bit atomic
// instruction, and a lock would hang a handler that interrupts a reader
// holding it), the handler makes a count odd while it writes, and a read
// is taken again until the count is even and the same on both sides.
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
SuspendedTime SuspendedNs;
int64_t HeldNs = 0;

// The terminal's title, which shows how far a long computation has come.
// The terminal's own title is pushed on its title stack before the first
// change and popped on the way back, on every way out.
struct TitleState {
  bool settable;                // the terminal has a title and a stack for it
  volatile sig_atomic_t saved;  // the terminal's own title is pushed, the progress shown
  ProgressClock progress;       // how far the computation has come
};

TtyState Tty;
FrameWrite Frame;
TitleState Title;
SignalReports Reports;
TerminalDisplay Terminal;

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
    SIGPROF,   SIGXCPU, SIGXFSZ, SIGSYS,  SIGTRAP, SIGIO,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
constexpr int CrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// The groups as sets, made once at the start.
struct SignalSets {
  sigset_t reporting;  // ReportingSignals
  sigset_t ending;     // EndingSignals and the real-time signals
  sigset_t suspend;    // SIGTSTP alone
};
SignalSets Signals;

// Everything below up to the handlers is async-signal-safe.

int64_t MonotonicNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * int64_t{1000000000} + now.tv_nsec;
}

// Writes all the bytes, waiting while a non-blocking output is full, no
// longer than ms in all (ms < 0: as long as it takes); false where the
// output failed or the time ran out.
bool WriteAll(int fd, const char* bytes, size_t length, int ms) {
  const int64_t deadline = MonotonicNs() + int64_t{ms} * 1000000;
  while (length > 0) {
    ssize_t n = write(fd, bytes, length);
    if (n > 0) {
      bytes += n;
      length -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      int timeout = -1;
      if (ms >= 0) {
        const int64_t left = deadline - MonotonicNs();
        if (left <= 0) return false;
        timeout = static_cast<int>(left / 1000000) + 1;
      }
      pollfd output = {fd, POLLOUT, 0};
      if (poll(&output, 1, timeout) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

void WriteMessage(const Message& message) {
  const char* text = PickMessageText(message);
  WriteAll(STDERR_FILENO, text, strlen(text), GiveBackMs);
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
        if (continuations > 0 && (byte & 0xC0) == 0x80)
          --continuations;
        else
          continuations = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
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

// Gives the terminal back as it was found, its modes as a well-behaved
// program leaves them; does nothing when it is not the program's. The
// settings come back first, since they need no output. Where a frame was
// cut short inside a sequence, what it began is cancelled; the colours are
// reset before anything can scroll, and the scroll region is the whole
// display again. The cursor goes where the shell is to go on: at the
// program's own cursor when the program ended normally (the start of the
// bottom row), otherwise on a line of its own below the picture, so that
// what the shell writes next does not land inside it; while the size notice
// stands, on the line after it; before anything was drawn, where it is. A
// terminal that does not take the bytes holds the program no longer than
// GiveBackMs.
void RestoreTerminal(bool atProgramCursor) {
  if (!Tty.taken) return;
  Tty.taken = 0;
  tcsetattr(KeyboardFd, TCSANOW, &Tty.original);
  char bytes[64 + TerminalEndLongest];
  char* out = bytes;
  if (Frame.open &&
      (Frame.writing || EndsInsideSequence(Frame.bytes, static_cast<size_t>(Frame.sent))))
    *out++ = '\x18';
  for (sig_atomic_t i = 0; i < Tty.endLength; ++i) *out++ = Tty.endBytes[i];
  if (Terminal.pictureShown && Display.tooSmall) {
    out = AppendText(out, "\x1b[r\r\n");
  } else if (Terminal.pictureShown) {
    out = AppendText(out, "\x1b[r");
    const bool below = !atProgramCursor;
    *out++ = '\x1b';
    *out++ = '[';
    out = AppendNumber(out, below ? ScreenRows : static_cast<unsigned>(Terminal.endRow) + 1);
    *out++ = ';';
    out = AppendNumber(out, below ? 1 : static_cast<unsigned>(Terminal.endColumn) + 1);
    *out++ = 'H';
    if (below) *out++ = '\n';
  }
  if (Title.saved) {
    out = AppendText(out, PopTitle);
    Title.saved = 0;
  }
  WriteAll(Tty.displayFd, bytes, static_cast<size_t>(out - bytes), GiveBackMs);
}

void TakeTerminal() {
  Tty.taken = 1;
  tcsetattr(KeyboardFd, TCSANOW, &Tty.raw);
}

void WakeWaits() {
  char byte = 0;
  ssize_t n = write(Reports.wakePipe[1], &byte, 1);  // a full pipe has woken the waits already
  (void)n;
}

// Holds back (or lets through again) every signal of the sets given.
void HoldSignals(bool hold, std::initializer_list<const sigset_t*> sets) {
  sigset_t all;
  sigemptyset(&all);
  for (const sigset_t* set : sets)
    for (int signal = 1; signal < NSIG; ++signal)
      if (sigismember(set, signal) == 1) sigaddset(&all, signal);
  sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &all, nullptr);
}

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
  SuspendedNs.Add(stoppedFor);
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
  SetDefaultAction(signal);
  HoldSignal(false, signal);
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
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

// Every way out of the program on the terminal passes here.
[[noreturn]] void LeaveProgram(int code) {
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
  constexpr cc_t CtrlC = 3;
  raw.c_cc[VINTR] = CtrlC;
  for (int special : {VQUIT, VSUSP})
    if (raw.c_cc[special] == CtrlC) raw.c_cc[special] = _POSIX_VDISABLE;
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

void MeasureTerminal() {
  winsize size;
  if (ioctl(DisplayFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    Terminal.columns = size.ws_col;
    Terminal.rows = size.ws_row;
  } else {  // a terminal that does not tell its size is taken as large enough
    Terminal.columns = ScreenColumns;
    Terminal.rows = ScreenRows;
  }
  Display.tooSmall = Terminal.columns < ScreenColumns || Terminal.rows < ScreenRows;
}

void DrainWakePipe() {
  char bytes[64];
  while (read(Reports.wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

// Reads what standard input holds after the bytes not yet decoded; its
// end or a failure ends the program. Without a controlling terminal, a
// Ctrl-C among them is the break key at once, as its signal would be.
void ReadTypedBytes() {
  const std::span<uint8_t> room = KeyboardRoom();
  if (room.empty()) return;  // read once these are decoded
  ssize_t n = read(KeyboardFd, room.data(), room.size());
  if (n > 0) {
    Keyboard.length += static_cast<size_t>(n);
    for (ssize_t i = 0; i < n && !Tty.controlling; ++i)
      if (room[static_cast<size_t>(i)] == 0x03) Reports.breakPressed = 1;
    return;
  }
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  LeaveProgram(1);
}

// Waits at most ns (ns < 0: as long as it takes) for a signal's report,
// and where keysToo for typed bytes, which it reads; false when the time
// ran out. A failed wait ends the program. Without a controlling terminal
// the bytes typed are read in every wait, for the break key among them.
bool PollInput(int64_t ns, bool keysToo) {
  keysToo = (keysToo || !Tty.controlling) && !KeyboardRoom().empty();
  pollfd sources[2] = {{Reports.wakePipe[0], POLLIN, 0}, {KeyboardFd, POLLIN, 0}};
  const timespec wait = {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  const int ready = ppoll(sources, keysToo ? 2 : 1, ns < 0 ? nullptr : &wait, nullptr);
  if (ready < 0 && errno != EINTR && errno != EAGAIN) LeaveProgram(1);
  if (ready == 0) return false;
  if (ready < 0) return true;
  if (sources[0].revents) DrainWakePipe();
  if (keysToo && sources[1].revents) ReadTypedBytes();
  return true;
}

// While the terminal is too small for the screen, the program holds still
// and only the notice shows: until a resize makes room, or the break key.
// Keys typed meanwhile stay unread, for when the screen is back; the time
// held is not program time.
void HoldWhileTooSmall() {
  const int64_t held = MonotonicNs();
  while (Display.tooSmall && !Reports.breakPressed) {
    PollInput(-1, false);
    if (TakeRedrawRequests()) PresentFrame(true);
  }
  HeldNs += MonotonicNs() - held;
}

// What the terminal answered to the start's questions.
struct StartAnswers {
  int columns[2] = {0, 0};               // the cursor's column after each probe group; 0 unanswered
  char version[LongestString + 1] = {};  // its name and version (XTVERSION); empty if none came
  int cursorStyle = -1;                  // its cursor's DECSCUSR style (DECRQSS); -1 if none came
  bool cursorColour = false;             // it told its cursor's colour (OSC 12)
};

// Reads one answer string of the start's questions into answers.
void ReadAnswerString(std::string_view text, StartAnswers& answers) {
  if (text.substr(0, 3) == "P>|") {
    text.substr(3).copy(answers.version, sizeof answers.version - 1);
  } else if (text.size() > 6 && text.substr(0, 1) == "P" && text.substr(2, 2) == "$r" &&
             text.substr(text.size() - 2) == " q") {
    int style = 0;
    for (char digit : text.substr(4, text.size() - 6)) {
      if (digit < '0' || digit > '9' || style > 9) return;
      style = style * 10 + (digit - '0');
    }
    answers.cursorStyle = style;
  } else if (text.substr(0, 4) == "]12;" && text.substr(4) != "?") {
    answers.cursorColour = true;
  }
}

// Asks the start's questions (the identity ones only where asked is true)
// and gathers the answers until the probe's last one, WidthAnswerMs, the
// break key, or a keyboard buffer full of typing. Keys typed meanwhile are
// kept.
StartAnswers AskTerminal(bool identity) {
  StartAnswers answers;
  Buffer& questions = Display.frame;
  questions.length = 0;
  AppendBytes(questions, "\r");
  if (identity) AppendBytes(questions, Questions);
  AppendBytes(questions, WidthProbe);
  WriteAll(Tty.displayFd, reinterpret_cast<const char*>(questions.bytes), questions.length,
           WidthAnswerMs);
  questions.length = 0;
  const int64_t deadline = MonotonicNs() + int64_t{WidthAnswerMs} * NsPerMs;
  int positions = 0;
  while (positions < 2) {
    char text[LongestString + 1];
    if (size_t length =
            TakeStringAnswer(Keyboard.bytes, Keyboard.pos, Keyboard.length, text, sizeof text);
        length > 0) {
      ReadAnswerString(std::string_view(text, length), answers);
      continue;
    }
    if (int column = TakePositionAnswer(Keyboard.bytes, Keyboard.pos, Keyboard.length);
        column > 0) {
      answers.columns[positions++] = column;
      continue;
    }
    const int64_t left = deadline - MonotonicNs();
    if (left <= 0 || Keyboard.length == sizeof Keyboard.bytes || Reports.breakPressed) break;
    PollInput(left, true);
  }
  return answers;
}

// The message for a terminal that the probe's answers show unable, or null
// where they show it able or did not come: an 8-bit code moves the first
// group's cursor further, wide glyphs the second's.
const Message* RefusalOf(const StartAnswers& answers) {
  if (answers.columns[0] != 0 && answers.columns[0] != ProbeColumns[0]) return &NotUtf8Message;
  if (answers.columns[1] != 0 && answers.columns[1] != ProbeColumns[1]) return &WideGlyphsMessage;
  return nullptr;
}

// The display opened anew for the program alone, so that its writes can be
// non-blocking without changing standard output, which the shell shares.
int OpenDisplay() {
  char path[256];
  if (ttyname_r(DisplayFd, path, sizeof path) != 0) return DisplayFd;
  const int fd = open(path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  return fd >= 0 ? fd : DisplayFd;
}

}  // namespace

// The byte display's primitives.

int64_t ReadProgramTime() {
  return MonotonicNs() - SuspendedNs.Read() - HeldNs;
}

// Written with the suspend held back, so that it never splits a frame.
// While the terminal takes no more, the write waits for room, for the
// signals' reports and, without a controlling terminal, for typed bytes;
// once the break key is pressed, a frame not out within BreakGraceMs is
// given up and the program ends.
void SendToDisplay(const uint8_t* bytes, size_t length) {
  HoldSignals(true, {&Signals.suspend});
  Frame.bytes = bytes;
  Frame.sent = 0;
  Frame.open = 1;
  int64_t giveUpAt = -1;
  for (size_t sent = 0; sent < length;) {
    Frame.writing = 1;
    const ssize_t n = write(Tty.displayFd, bytes + sent, length - sent);
    if (n > 0) {
      sent += static_cast<size_t>(n);
      Frame.sent = static_cast<sig_atomic_t>(sent);
    }
    Frame.writing = 0;
    if (n > 0 || (n < 0 && errno == EINTR)) continue;
    if (n == 0 || errno != EAGAIN) LeaveProgram(1);
    if (Reports.breakPressed && giveUpAt < 0) giveUpAt = MonotonicNs() + BreakGraceMs * NsPerMs;
    int timeout = -1;
    if (giveUpAt >= 0) {
      const int64_t left = giveUpAt - MonotonicNs();
      if (left <= 0) LeaveProgram(255);
      timeout = static_cast<int>(left / NsPerMs) + 1;
    }
    const bool keys = !Tty.controlling && !KeyboardRoom().empty();
    pollfd sources[3] = {
        {Tty.displayFd, POLLOUT, 0}, {Reports.wakePipe[0], POLLIN, 0}, {KeyboardFd, POLLIN, 0}};
    if (poll(sources, keys ? 3 : 2, timeout) < 0 && errno != EINTR) LeaveProgram(1);
    if (sources[1].revents) DrainWakePipe();  // the reports stay in their flags
    if (keys && sources[2].revents) ReadTypedBytes();
  }
  Frame.open = 0;
  HoldSignals(false, {&Signals.suspend});
}

// The terminal measured anew; where it is too small, the notice asking
// for more room.
void StartPicture(Buffer& out) {
  MeasureTerminal();
  StartTerminal(out);
  SetCursorColour(Display.shown.caps, out);
  ClearTerminal(Display.shown, out);
  Terminal.pictureShown = true;
  if (!Display.tooSmall) return;
  AppendSizeNotice(out, Terminal.columns, Terminal.rows);
  AppendBytes(out, "\x1b[?25l");
}

// The resize and resume reports.
bool TakeRedrawRequests() {
  bool anew = false;
  if (Reports.resumed) {
    Reports.resumed = 0;
    anew = true;
    HoldSignals(true, {&Signals.reporting, &Signals.ending});
    if (Tty.taken) TakeTerminal();  // after a stop that passed by the handler
    HoldSignals(false, {&Signals.reporting, &Signals.ending});
  }
  if (Reports.resized) {
    Reports.resized = 0;
    anew = true;
  }
  return anew;
}

bool WaitForInput(int64_t ns, bool keysToo) {
  if (!Display.tooSmall) return PollInput(ns, keysToo);
  HoldWhileTooSmall();
  return true;
}

bool BreakKeyPressed() {
  return Reports.breakPressed != 0;
}

void DropTypedInput() {
  Reports.breakPressed = 0;
  tcflush(KeyboardFd, TCIFLUSH);
}

// The console's seam, where the byte display leaves it to the terminal.

void BackendStart() {
  if (!isatty(KeyboardFd) || !isatty(DisplayFd) || tcgetattr(KeyboardFd, &Tty.original) != 0) {
    WriteMessage(NoTerminalMessage);
    exit(1);
  }
  const char* term = getenv("TERM");
  TerminalVerdict terminal = ReadTerminal(term, getenv("COLORTERM"));
  if (!terminal.usable) {
    WriteMessage(UnusableTerminalMessage);
    exit(1);
  }
  if (pipe2(Reports.wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    WriteMessage(NoPipeMessage);
    exit(1);
  }
  Tty.controlling = tcgetsid(KeyboardFd) == getsid(0);
  Tty.displayFd = OpenDisplay();
  Tty.raw = RawModeOf(Tty.original, Tty.controlling);
  Display.shown.caps = terminal.caps;
  Tty.endLength = static_cast<sig_atomic_t>(TerminalEndBytes(terminal.caps, 0, Tty.endBytes));
  InstallHandlers();
  HoldSignals(true, {&Signals.reporting, &Signals.ending});
  TakeTerminal();
  HoldSignals(false, {&Signals.reporting, &Signals.ending});
  CountPausesFromNow();  // the start's wait is part of the first pause
  MeasureTerminal();
  StartAnswers answers;
  if (Terminal.columns >= 8)  // narrower, the probe's answers would not tell
    answers = AskTerminal(terminal.caps.cursorShape != CursorShapes::LinuxConsole);
  if (const Message* refusal = RefusalOf(answers)) {
    HoldSignals(true, {&Signals.reporting, &Signals.ending});
    RestoreTerminal(false);
    WriteMessage(*refusal);
    exit(1);
  }
  // What the terminal is known to do, and what its answers show it does.
  const TerminalKnowledge known = KnowTerminal(
      answers.version, term, [](const char* name) -> const char* { return getenv(name); });
  TerminalCaps& caps = Display.shown.caps;
  if (caps.cursorShape == CursorShapes::None && (known.cursorShapes || answers.cursorStyle >= 0))
    caps.cursorShape = CursorShapes::Decscusr;
  caps.cursorColour = answers.cursorColour;
  Title.settable = known.titleStack;
  HoldSignals(true, {&Signals.reporting, &Signals.ending});
  Tty.endLength = static_cast<sig_atomic_t>(
      TerminalEndBytes(caps, answers.cursorStyle >= 0 ? answers.cursorStyle : 0, Tty.endBytes));
  HoldSignals(false, {&Signals.reporting, &Signals.ending});
  WriteNewPicture();
}

// Without a controlling terminal, a look at the keyboard too, now and then,
// for a typed break key.
void BackendHandlePendingEvents() {
  if (Reports.resumed || Reports.resized) PresentFrame(TakeRedrawRequests());
  if (Tty.controlling) return;
  const int64_t now = MonotonicNs();
  if (now - Tty.keyboardLookedNs < KeyboardLookNs) return;
  Tty.keyboardLookedNs = now;
  PollInput(0, true);
}

void BackendExit(int code) {
  LeaveProgram(code);
}

// The title reads "accrue: 37 % · 12 s": the share done, and the time left
// at the rate since the first report.
void BackendShowProgress(long done, long count) {
  if (!Title.settable) return;
  Buffer& frame = Display.frame;
  frame.length = 0;
  ProgressReading reading;
  if (!TakeProgressReading(Title.progress, Title.saved, done, count, reading)) {
    if (done < count || !Title.saved) return;
    Title.saved = 0;
    AppendBytes(frame, PopTitle);
    WriteFrame();
    return;
  }
  char text[64];
  const int length = snprintf(text, sizeof text, "\x1b]2;accrue: %ld %% \u00b7 %ld s\x07",
                              reading.percent, reading.secondsLeft);
  if (!Title.saved) AppendBytes(frame, PushTitle);
  AppendBytes(frame, std::string_view(text, static_cast<size_t>(length)));
  // Marked before the bytes go out, so that a way out meanwhile pops the
  // title rather than leave the progress standing.
  Title.saved = 1;
  WriteFrame();
}
