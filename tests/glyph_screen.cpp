// A screen of every code page 866 byte for the end-to-end glyph test: code
// c stands in cell c (row-major from the top left) with attribute c & 0x7F,
// and the cursor waits at column 10, row 20 for one line.
#include "screen/console.h"

int main() {
  StartConsole();
  SetTextMode80x25();
  for (int code = 0; code < 256; ++code) {
    VideoMemory[code * 2] = static_cast<uint8_t>(code);
    VideoMemory[code * 2 + 1] = static_cast<uint8_t>(code & 0x7F);
  }
  MoveCursor(10, 20);
  ReadConsoleLine();
  EndProgram(0);
}
