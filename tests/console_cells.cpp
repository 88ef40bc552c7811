/*
 * Plays the program from a fixed seed and sends out its screen memory and cursor as hexadecimal at
 * each key wait and at exit. The wrapped calls land in the two reporting functions, which write
 * their line before passing on to the real ones, since the wait blocks and the exit does not
 * return.
 */
#include "tests/console_cells.h"

#include <cstdint>
#include <cstdio>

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

unsigned Reports = 0;

void Report(const char* what) {
  static constexpr char Digits[] = "0123456789abcdef";
  // The head takes at most 63 characters and each byte two digits; the line feed uses the room
  // counted for the head's terminator.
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
  WriteReportLine(line, static_cast<size_t>(length));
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

void PlayReportingCells() {
  PrepareRun();
  // Set after PrepareRun, so that play starts from this seed whatever the preparation left there.
  RandomSeed = FixedSeed;
  PlayProgram();
}
