// The program on a real console with a fixed random seed, reporting its
// cell model as it goes, for the tests that hold a console's own cells
// against it (the Linux console under qemu, Wine's console window): each
// time it waits for a key, and as it ends, one line:
//
//   cells N key <hex>      the N-th key wait (from 1), the screen shown
//   cells N exit C <hex>   the end, with exit code C
//
// <hex> is VideoMemory, 4000 bytes as 8000 hexadecimal digits, followed by
// the cursor's column, row (0-based) and whether it is shown. The console
// presents the screen before each of these, so the display shows these
// cells when the line is written.
//
// The reports come from the back end's key wait and exit wrapped at link
// time (ld --wrap=_Z14BackendReadKeyv --wrap=_Z11BackendExiti): the
// program's own code runs unchanged. Each console's program gives the
// lines their way out and calls PlayReportingCells.
#pragma once

#include <cstddef>

// Writes one report line (its line feed included) whole; each console's
// program has its own.
void WriteReportLine(const char* line, size_t length);

// Starts the program, seeds it with the fixed seed and plays it, reporting.
[[noreturn]] void PlayReportingCells();
