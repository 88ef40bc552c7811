#include "calculator/batch.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string_view>

#include "calculator/accrual.h"
#include "calculator/command_line.h"
#include "calculator/reading.h"
#include "calculator/tokens.h"
#include "messages/language.h"
#include "messages/message_text.h"
#include "number/numbers.h"
#include "system/io.h"

#ifdef _WIN32
#include <windows.h>

#include "messages/windows_streams.h"
#endif

namespace {

// Standard input as the tokens' source, with the line each one stands on.
// A line ends at LF, at CR LF and at a lone CR.
struct TokenReader {
  FILE* in;
  long line = 1;             // the line of the next character, from 1
  long tokenLine = 1;        // the line of the last token taken
  int next = -2;             // the next character, EOF, or -2 before the first read
  bool afterReturn = false;  // the last character consumed was a CR
  // The first bytes of the input, read to look for a byte-order mark, where
  // they begin something else: the next characters, before the stream's.
  uint8_t ahead[3] = {};
  int aheadLength = 0;
  int aheadTaken = 0;

  int Peek() {
    if (next == -2) next = aheadTaken < aheadLength ? ahead[aheadTaken++] : getc_unlocked(in);
    return next;
  }
  void Consume() {
    if (next == '\r' || (next == '\n' && !afterReturn)) ++line;
    afterReturn = next == '\r';
    next = -2;
  }
};

// Skips one byte-order mark (U+FEFF in UTF-8, as Notepad's "UTF-8 with
// BOM" and PowerShell 5.1 begin a file) at the very start of the input,
// before anything is taken from it.
void SkipByteOrderMark(TokenReader& reader) {
  constexpr uint8_t Mark[] = {0xEF, 0xBB, 0xBF};
  for (uint8_t expected : Mark) {
    const int byte = getc_unlocked(reader.in);
    if (byte == EOF) return;
    reader.ahead[reader.aheadLength++] = static_cast<uint8_t>(byte);
    if (byte != expected) return;
  }
  reader.aheadLength = 0;
}

// Skips every character of code 32 or less, line ends included, then takes
// the run of characters above 32 that follows, cut at limit. The rest of a
// longer run is dropped, as the dialogue drops the rest of the line after
// an answer; what ends the token stays for the next. False at the end of
// the input.
bool TakeToken(TokenReader& reader, char (&token)[ExtendedTokenLimit], int limit,
               std::string_view& taken) {
  if (!SkipToToken(reader)) return false;
  reader.tokenLine = reader.line;
  taken = TakeTokenRun(reader, token, limit);
  while (IsTokenCharacter(reader.Peek())) reader.Consume();
  return true;
}

// The messages on standard error, in the language of the user's messages.
// A rejected token stands between the first two; the input that ends
// within a triple names the answer missing, as the last two call it.
constexpr Message RejectedLine = {"accrue: line %ld: ", "accrue: строка %ld: "};
constexpr Message RejectedReason = {": invalid number format\n",
                                    ": неверный формат вводимого числа\n"};
constexpr Message UnreadableInput = {"accrue: could not read the answers\n",
                                     "accrue: не удалось прочитать ответы\n"};
constexpr Message UnwritableOutput = {"accrue: could not write the results\n",
                                      "accrue: не удалось записать результаты\n"};
constexpr Message InputEndedWithout = {"accrue: line %ld: the input ended without the %s\n",
                                       "accrue: строка %ld: ввод кончился, нет %s\n"};
constexpr Message MissingRate = {"rate", "процентной ставки"};
constexpr Message MissingCount = {"count", "числа начислений"};

// Set while results are being written.
volatile sig_atomic_t WritingResults = 0;
// Set where the results go to a pipe, which takes each write of them
// whole or not at all (see HeldResults): ending within one cuts nothing,
// and a write that waits for a reader who has stopped reading has put
// nothing there yet.
volatile sig_atomic_t WritesWholeOrNothing = 0;
// The ending signal that came while results were being written, or 0.
volatile sig_atomic_t HeldSignal = 0;

#ifndef _WIN32
// The signals that end the program by default and are sent to end it. The
// run ends by them as it would, but never within a line of results.
constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

// An ending signal ends the program at once, but within a write of
// results to anything but a pipe only once the write is done; a second
// one ends it even so.
void OnEndingSignal(int signal) {
  if (WritingResults != 0 && WritesWholeOrNothing == 0 && HeldSignal == 0) {
    HeldSignal = signal;
    return;
  }
  EndBySignal(signal);
}
#endif

#ifdef _WIN32
// On Windows the console's break keys, its window closed, a logoff and a
// shutdown come to a handler, on a thread of the system's own. The run
// ends as Windows ends it, with its code, and with the standard streams
// given back; a write of results under way is let end first, so that the
// results end in a whole line, and none starts after. A second event ends
// the run at once.
constexpr UINT EndedByControlEvent = 0xC000013A;
constexpr LONG NoWrite = 0, Writing = 1, Ending = 2;
volatile LONG ResultsWrite = NoWrite;
volatile LONG ControlEvents = 0;

[[noreturn]] void EndByControlEvent() {
  GiveStandardStreamsBack();
  ExitProcess(EndedByControlEvent);
}

BOOL WINAPI OnControlEvent(DWORD) {
  const bool first = InterlockedIncrement(&ControlEvents) == 1;
  if (InterlockedExchange(&ResultsWrite, Ending) != Writing || !first) EndByControlEvent();
  Sleep(INFINITE);  // the write under way ends the run once it is done
  return TRUE;
}
#endif

// Before a write of results: on Windows, none starts once the run is
// ending.
void StartWriteOfResults() {
#ifdef _WIN32
  if (InterlockedCompareExchange(&ResultsWrite, Writing, NoWrite) == Ending) Sleep(INFINITE);
#endif
}

// After a write of results: a signal held meanwhile ends the program now.
void EndByHeldSignal() {
#ifdef _WIN32
  if (InterlockedCompareExchange(&ResultsWrite, NoWrite, Writing) == Ending) EndByControlEvent();
#else
  if (HeldSignal != 0) EndBySignal(HeldSignal);
#endif
}

// Writes bytes to out: straight to its file descriptor, in one write(2)
// where it takes them all, or for a stream in memory through the stream.
// How many went out: all, or fewer where out failed.
size_t WriteWhole(FILE* out, const char* bytes, size_t length) {
  const int descriptor = fileno(out);
  if (descriptor < 0) {
    const size_t written = std::fwrite(bytes, 1, length, out);
    return std::fflush(out) == 0 ? written : 0;
  }
  return WriteOut(descriptor, bytes, length, -1);
}

// What a pipe takes in one write whole or not at all; Windows gives no
// such bound, and its pipes take a page.
#ifdef PIPE_BUF
constexpr size_t WholeWriteLimit = PIPE_BUF;
#else
constexpr size_t WholeWriteLimit = 4096;
#endif

// Results waiting to be written: whole lines only, and never more than a
// pipe takes in one write, so that each write puts whole lines there or
// nothing.
struct HeldResults {
  FILE* out;
  bool eachLine;     // out is a terminal: each line is written at once
  bool regularFile;  // out is a regular file, which may take a part of a write
  size_t length;
  char bytes[WholeWriteLimit];
};

// Where a regular file took only the first written of the lines held (a
// full disk, a file-size limit), the part of a line among them is taken
// back off the file, which ends in a whole line again.
void TakeBackCutLine(const HeldResults& held, size_t written) {
  if (!held.regularFile) return;
  size_t whole = written;
  while (whole > 0 && held.bytes[whole - 1] != '\n') --whole;
  if (whole < written) TakeBackWritten(fileno(held.out), written - whole);
}

// Writes the lines held; false if out failed, which leaves whole lines
// in a regular file.
bool WriteHeldResults(HeldResults& held) {
  if (held.length == 0) return true;
  WritingResults = 1;
  StartWriteOfResults();
  const size_t written = WriteWhole(held.out, held.bytes, held.length);
  if (written < held.length) TakeBackCutLine(held, written);
  WritingResults = 0;
  EndByHeldSignal();
  const bool whole = written == held.length;
  held.length = 0;
  return whole;
}

// Holds one result line, first writing the lines held where it would not
// fit beside them; a terminal is given each line at once. False if a write
// failed.
bool HoldResultLine(HeldResults& held, std::string_view text) {
  if (held.length + text.size() + 1 > sizeof held.bytes && !WriteHeldResults(held)) return false;
  std::copy(text.begin(), text.end(), held.bytes + held.length);
  held.bytes[held.length + text.size()] = '\n';
  held.length += text.size() + 1;
  return !held.eachLine || WriteHeldResults(held);
}

int ReportFailedWrite(FILE* err) {
  WriteMessageText(err, PickMessageText(UnwritableOutput));
  return 1;
}

// Each way the run ends: the results held are written first, and what
// ended the run is said after them on err; a failed write is said instead.
// Each returns the exit code.

int EndAtZeroAmount(HeldResults& held, FILE* err) {
  return WriteHeldResults(held) ? 0 : ReportFailedWrite(err);
}

int EndOnRejected(HeldResults& held, FILE* err, const TokenReader& reader, std::string_view token) {
  if (!WriteHeldResults(held)) return ReportFailedWrite(err);
  WriteMessageFormat(err, PickMessageText(RejectedLine), reader.tokenLine);
  WriteWithoutControls(token, err);
  WriteMessageText(err, PickMessageText(RejectedReason));
  return 1;
}

// The input has run out before an answer: the end, where what is missing
// is none; a failed read is always a failure. The line named is that of the
// last answer read.
int EndAtEndOfInput(HeldResults& held, FILE* err, const TokenReader& reader,
                    const Message* missing) {
  if (!WriteHeldResults(held)) return ReportFailedWrite(err);
  if (std::ferror(reader.in)) {
    WriteMessageText(err, PickMessageText(UnreadableInput));
    return 1;
  }
  if (missing == nullptr) return 0;
  WriteMessageFormat(err, PickMessageText(InputEndedWithout), reader.tokenLine,
                     PickMessageText(*missing));
  return 1;
}

int EndOnOverflow(HeldResults& held, FILE* err, uint32_t step) {
  if (!WriteHeldResults(held)) return ReportFailedWrite(err);
  WriteMessageFormat(err, "%s\n", OverflowMessage(step).text);
  return 205;
}

void NothingBetweenBlocks(int32_t, int32_t) {}

// What the results are written to, as far as the writes care.
enum class OutputKind { RegularFile, Pipe, Other };

OutputKind FindOutputKind(FILE* stream) {
  struct stat status;
  if (fileno(stream) < 0 || fstat(fileno(stream), &status) != 0) return OutputKind::Other;
  if (S_ISREG(status.st_mode)) return OutputKind::RegularFile;
  return S_ISFIFO(status.st_mode) ? OutputKind::Pipe : OutputKind::Other;
}

}  // namespace

void HoldEndingSignalsOverWrites() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnControlEvent, TRUE);
#else
  // A write past the file-size limit fails as a write to a full disk does,
  // instead of ending the program with a part of a line written.
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
  for (int signal : EndingSignals) {
    struct sigaction action = {};
    sigaction(signal, nullptr, &action);
    if (action.sa_handler == SIG_IGN) continue;  // ignored by whoever started the program
    action = {};
    action.sa_handler = OnEndingSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int other : EndingSignals) sigaddset(&action.sa_mask, other);
    sigaction(signal, &action, nullptr);
  }
#endif
}

int RunBatch(FILE* in, FILE* out, FILE* err) {
  const OutputKind kind = FindOutputKind(out);
  WritesWholeOrNothing = kind == OutputKind::Pipe;
  HeldResults held{out, isatty(fileno(out)) != 0, kind == OutputKind::RegularFile, 0, {}};
  TokenReader reader{in};
  SkipByteOrderMark(reader);
  char token[ExtendedTokenLimit];
  std::string_view taken;
  for (;;) {
    Number amount{};
    if (!TakeToken(reader, token, ExtendedTokenLimit, taken))
      return EndAtEndOfInput(held, err, reader, nullptr);
    if (!ConvertExtended(taken, amount)) return EndOnRejected(held, err, reader, taken);
    if (IsZero(amount)) return EndAtZeroAmount(held, err);

    Number rate{};
    if (!TakeToken(reader, token, ExtendedTokenLimit, taken))
      return EndAtEndOfInput(held, err, reader, &MissingRate);
    if (!ConvertExtended(taken, rate)) return EndOnRejected(held, err, reader, taken);

    int32_t count = 0;
    if (!TakeToken(reader, token, CountTokenLimit, taken))
      return EndAtEndOfInput(held, err, reader, &MissingCount);
    if (!ConvertCount(taken, count)) return EndOnRejected(held, err, reader, taken);

    const Accrual accrual = AccrueWithin(amount, rate, count, NothingBetweenBlocks);
    if (accrual.overflowStep != 0) return EndOnOverflow(held, err, accrual.overflowStep);
    const NumberText text = FormatExtended(accrual.amount, 2, 2);
    std::string_view shown = text.view();
    while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
    if (!HoldResultLine(held, shown)) return ReportFailedWrite(err);
  }
}
