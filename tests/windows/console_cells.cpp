// The program in a Windows console with a fixed random seed, reporting its
// cell model (tests/console_cells.h) and the console's state to the file
// named on its command line:
//
//   console before <state>   at the start, before the program takes the console
//   cells N ...              at each key wait and at the end
//   console after <state>    at the very end, after the console was given back
//
// <state> is the input and output modes, the input and output code pages,
// the cursor's size and visibility and the title (UTF-16 units in
// hexadecimal).
#include "tests/console_cells.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

FILE* ReportFile;

void ReportConsole(const char* when) {
  DWORD input = 0, output = 0;
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &input);
  GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &output);
  CONSOLE_CURSOR_INFO cursor = {};
  GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
  wchar_t title[256] = {};
  const DWORD length = GetConsoleTitleW(title, 256);
  std::fprintf(ReportFile, "console %s modes %lx %lx code pages %u %u cursor %lu %d title ", when,
               input, output, GetConsoleCP(), GetConsoleOutputCP(), cursor.dwSize,
               cursor.bVisible ? 1 : 0);
  for (DWORD i = 0; i < length; ++i) std::fprintf(ReportFile, "%04x", title[i]);
  std::fputc('\n', ReportFile);
  std::fflush(ReportFile);
}

void ReportConsoleAfter() {
  ReportConsole("after");
}

}  // namespace

void WriteReportLine(const char* line, size_t length) {
  std::fwrite(line, 1, length, ReportFile);
  std::fflush(ReportFile);
}

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s REPORT-FILE\n", argv[0]);
    return 2;
  }
  ReportFile = std::fopen(argv[1], "w");
  if (ReportFile == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  ReportConsole("before");
  std::atexit(ReportConsoleAfter);
  PlayReportingCells();
}
