// Plays the program on the headless console with a fixed seed, answers one
// pass of the dialogue (10, 0.5, 100), and writes the screen as the colour
// text memory holds it (4000 bytes) followed by the cursor's column, row
// (0-based) and whether it is shown, for the README's picture.
#include <cstdio>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

int main() {
  HeadlessReset();
  HeadlessType("10\r0.5\r100\r");
  PrepareRun();
  RandomSeed = 20261222;
  if (HeadlessRun(PlayProgram) != HeadlessWaiting) return 1;
  std::fwrite(VideoMemory, 1, ScreenBytes, stdout);
  unsigned char cursor[3] = {CursorColumn, CursorRow,
                             static_cast<unsigned char>(ShowsCursor(CursorShape) ? 1 : 0)};
  std::fwrite(cursor, 1, sizeof cursor, stdout);
  return 0;
}
