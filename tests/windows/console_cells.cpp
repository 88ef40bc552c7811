// The program in a Windows console with a fixed random seed, reporting its
// cell model and the console's state to the file named on its command line:
//
//   console before <state>   at the start, before the program takes the console
//   cells N key <hex>        the N-th key wait (from 1), the screen shown
//   cells N exit C <hex>     the end, with exit code C
//   console after <state>    at the very end, after the console was given back
//
// <hex> is VideoMemory, 4000 bytes as 8000 hexadecimal digits, followed by
// the cursor's column, row (0-based) and whether it is shown; the console
// presents the screen before each of these. <state> is the input and output
// modes, the input and output code pages, the cursor's size and visibility
// and the title (UTF-16 units in hexadecimal).
//
// The reports come from the back end's key wait and exit wrapped at link
// time (ld --wrap): the program's own code runs unchanged.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/console.h"

// The symbols that ld's --wrap gives the back end's key wait and exit: the
// program's calls reach the reporting ones, which call the real ones.
int ReadKeyReporting() asm("__wrap__Z14BackendReadKeyv");
[[noreturn]] void ExitReporting(int code) asm("__wrap__Z11BackendExiti");
int RealReadKey() asm("__real__Z14BackendReadKeyv");
[[noreturn]] void RealExit(int code) asm("__real__Z11BackendExiti");

namespace {

constexpr uint32_t FixedSeed = 20261222;

FILE* ReportFile;
unsigned Reports = 0;

void Report(const char* what) {
  std::fprintf(ReportFile, "cells %u %s ", ++Reports, what);
  const uint8_t cursor[3] = {CursorColumn, CursorRow,
                             static_cast<uint8_t>((CursorShape & 0x2000) ? 0 : 1)};
  for (uint8_t byte : VideoMemory) std::fprintf(ReportFile, "%02x", byte);
  for (uint8_t byte : cursor) std::fprintf(ReportFile, "%02x", byte);
  std::fputc('\n', ReportFile);
  std::fflush(ReportFile);
}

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
  ReportFile = std::fopen(argv[1], "w");
  if (ReportFile == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  ReportConsole("before");
  std::atexit(ReportConsoleAfter);
  PrepareRun();
  RandomSeed = FixedSeed;
  PlayProgram();
}
