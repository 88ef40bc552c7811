// The program on a real terminal with a fixed random seed, reporting its cell
// model as it goes (tests/console_cells.h) to the file named on its command
// line: a serial port, in the Linux console test.
#include "tests/console_cells.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "screen/terminal/terminfo.h"

namespace {

int ReportFd = -1;

}  // namespace

void WriteReportLine(const char* line, size_t length) {
  while (length > 0) {
    ssize_t n = write(ReportFd, line, length);
    if (n <= 0) return;
    line += n;
    length -= static_cast<size_t>(n);
  }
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
  PlayReportingCells();
}
