// The program on a real terminal with a fixed random seed, reporting its cell
// model as it goes: each time it waits for a key, and as it ends, it writes
// one line to the file named on its command line (a serial port, in the
// Linux console test):
//
//   cells N key <hex>      the N-th key wait (from 1), the screen shown
//   cells N exit C <hex>   the end, with exit code C
//
// <hex> is VideoMemory, 4000 bytes as 8000 hexadecimal digits, followed by
// the cursor's column, row (0-based) and whether it is shown. The console
// presents the screen before each of these, so the terminal shows these
// cells when the line is written.
//
// The reports come from the back end's key wait and exit wrapped at link
// time (ld --wrap): the program's own code runs unchanged.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/console.h"
#include "screen/terminal/terminfo.h"

// The symbols that ld's --wrap gives the back end's key wait and exit: the
// program's calls reach the reporting ones, which call the real ones.
int ReadKeyReporting() asm("__wrap__Z14BackendReadKeyv");
[[noreturn]] void ExitReporting(int code) asm("__wrap__Z11BackendExiti");
int RealReadKey() asm("__real__Z14BackendReadKeyv");
[[noreturn]] void RealExit(int code) asm("__real__Z11BackendExiti");

namespace {

constexpr uint32_t FixedSeed = 20261222;

int ReportFd = -1;
unsigned Reports = 0;

void WriteAll(const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t n = write(ReportFd, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<size_t>(n);
  }
}

void Report(const char* what) {
  static constexpr char Digits[] = "0123456789abcdef";
  static char line[64 + 2 * (ScreenBytes + 3)];
  int length = std::snprintf(line, 64, "cells %u %s ", ++Reports, what);
  const uint8_t cursor[3] = {CursorColumn, CursorRow,
                             static_cast<uint8_t>((CursorShape & 0x2000) ? 0 : 1)};
  auto append = [&](uint8_t byte) {
    line[length++] = Digits[byte >> 4];
    line[length++] = Digits[byte & 15];
  };
  for (uint8_t byte : VideoMemory) append(byte);
  for (uint8_t byte : cursor) append(byte);
  line[length++] = '\n';
  WriteAll(line, static_cast<size_t>(length));
}

}  // namespace

int ReadKeyReporting() {
  Report("key");
  return RealReadKey();
}

void ExitReporting(int code) {
  char what[16];
  std::snprintf(what, sizeof what, "exit %d", code);
  Report(what);
  RealExit(code);
}

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s REPORT-FILE\n", argv[0]);
    return 2;
  }
  ReportFd = open(argv[1], O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (ReportFd < 0) {
    std::perror(argv[1]);
    return 2;
  }
  // A serial port passes the lines as they are written.
  termios raw;
  if (tcgetattr(ReportFd, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(ReportFd, TCSANOW, &raw);
  }
  // Which terminfo entry the back end gets: the Linux console's own shows in
  // its form of the cursor shape.
  const char* term = std::getenv("TERM");
  const bool linuxEntry =
      ReadTerminal(term, std::getenv("COLORTERM")).caps.cursorShape == CursorShapes::LinuxConsole;
  std::fprintf(stderr, "console_cells: TERM=%s, %s\n", term ? term : "",
               linuxEntry ? "the Linux console's entry" : "not the Linux console's entry");
  PrepareRun();
  RandomSeed = FixedSeed;
  PlayProgram();
}
