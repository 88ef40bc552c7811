// The console's back end on a real terminal. The screen is the top-left
// 80 x 25 of the terminal's main screen, brought up to date by the renderer
// in one write per update; keys come from standard input through the key
// decoder. Frames, key waits and pauses are the byte display's
// (byte_display.h); what is here is the terminal's own primitives for it:
// its clock, the display's output, its size, its redraw requests and its
// break key, and the start. The terminal's state is terminal_state.h; the
// taking and giving back of the terminal, and the signals, give_back.h;
// its waits for input, input.h; the questions it is asked at the start,
// start_questions.h. What the terminal can do comes from its terminfo
// entry and from who it is (identity.h).
//
// The display is written through a descriptor of the program's own that
// never blocks, so that a terminal that stopped reading holds no way out.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string_view>

#include "messages/language.h"
#include "screen/backend.h"
#include "screen/byte_display.h"
#include "screen/console.h"
#include "screen/keys.h"
#include "screen/render.h"
#include "screen/size_notice.h"
#include "screen/terminal/give_back.h"
#include "screen/terminal/identity.h"
#include "screen/terminal/input.h"
#include "screen/terminal/start_questions.h"
#include "screen/terminal/terminal_state.h"
#include "screen/terminal/terminfo.h"

namespace {

// The messages, in the language of the user's messages.
constexpr Message NoTerminalMessage = {
    "accrue: needs a terminal: standard input and output must be a terminal\n",
    "accrue: нужен терминал: стандартный ввод и вывод должны быть терминалом\n"};
constexpr Message NoPipeMessage = {"accrue: could not make the terminal ready\n",
                                   "accrue: не удалось подготовить терминал\n"};
constexpr Message UnusableTerminalMessage = {
    "accrue: a terminal of this type (TERM) cannot place the cursor on the screen\n",
    "accrue: терминал этого типа (TERM) не умеет ставить курсор в нужное место экрана\n"};

// How long a frame may still take once the break key is pressed: with
// GiveBackMs, at most a second from a signal to the end, however the
// terminal reads.
constexpr int BreakGraceMs = 300;
// Without a controlling terminal the break key comes as a byte; during a
// computation the keyboard is looked at this often.
constexpr int64_t KeyboardLookNs = 10 * NsPerMs;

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

int64_t ReadDisplayClock() {
  return MonotonicNs() - StoppedNs.Read();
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
  return PollInput(ns, keysToo);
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
  // Until the first picture nothing of the terminal's is changed, and a way
  // out sends nothing back: a refusal leaves the cursor as it was.
  Tty.endLength = 0;
  InstallHandlers();
  HoldSignals(true, {&Signals.reporting, &Signals.ending});
  TakeTerminal();
  HoldSignals(false, {&Signals.reporting, &Signals.ending});
  CountPausesFromNow();  // the start's wait is part of the first pause
  MeasureTerminal();
  StartAnswers answers;
  const bool identity = terminal.caps.cursorShape != CursorShapes::LinuxConsole;
  if (Terminal.columns >= 8)  // narrower, the probe's answers would not tell
    answers = AskTerminal(identity);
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
  // The cursor is light grey for the run, so that it shows on the black
  // cells: where the terminal told its own colour, which comes back at the
  // end, and also where it did not answer but took the questions without
  // showing them (mlterm, whose cursor is drawn in its own foreground, black
  // in its default profile), reset to its default at the end.
  caps.cursorColour = answers.cursorColour || (identity && answers.questionsColumn == 1);
  Title.settable = known.titleStack;
  HoldSignals(true, {&Signals.reporting, &Signals.ending});
  Tty.endLength = static_cast<sig_atomic_t>(
      TerminalEndBytes(caps, answers.cursorStyle >= 0 ? answers.cursorStyle : 0, Tty.endBytes,
                       answers.ownCursorColour));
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
// at the rate since the first report. From the look at Title.saved until
// the frame is out, the suspend is held back: a stop in between would pop
// a title not yet pushed (and the push on its way would then stand
// unmarked, for a later stop to leave up), or leave the progress up with
// its pop still to go out.
void BackendShowProgress(int64_t done, int64_t count) {
  if (!Title.settable) return;
  ProgressReading reading;
  const ProgressTitleStep step =
      StepProgressTitle(Title.progress, Title.saved, done, count, reading);
  if (step == ProgressTitleStep::Keep) return;
  HoldSignals(true, {&Signals.suspend});
  Buffer& frame = Display.frame;
  frame.length = 0;
  if (step == ProgressTitleStep::TakeDown) {
    if (Title.saved) {  // not popped meanwhile by a stop
      Title.saved = 0;
      AppendBytes(frame, PopTitle);
      WriteFrame();
    }
    HoldSignals(false, {&Signals.suspend});
    return;
  }
  char text[ProgressTitleLongest];
  const size_t length = FormatProgressTitle(reading, text);
  if (!Title.saved) AppendBytes(frame, PushTitle);
  AppendBytes(frame, "\x1b]2;");
  AppendBytes(frame, std::string_view(text, length));
  AppendBytes(frame, "\x07");
  // Marked before the bytes go out, so that a way out meanwhile pops the
  // title rather than leave the progress standing.
  Title.saved = 1;
  WriteFrame();
  HoldSignals(false, {&Signals.suspend});
}
