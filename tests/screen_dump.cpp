// Plays the program on the headless console and writes the screen as the
// colour text memory holds it (4000 bytes) followed by the cursor's column,
// row (0-based) and whether it is shown.
//
//   screen_dump
//     with a fixed seed, one pass of the dialogue answered (10, 0.5, 100):
//     the screen at the next key wait, for the README's picture.
//   screen_dump HH:MM:SS KEYS [--break] [--frames]
//     seeded as the program is at that time of day (hundredths 0), KEYS
//     typed (terminal bytes), the break key pressed once they are read
//     where --break is given: the screen where the program waits for a key
//     after them or ends, and on standard error "waiting" or "exit CODE".
//     With --frames, every screen presented on the way first, each written
//     as the last one is.
#include <cstdio>
#include <cstring>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

void WriteScreen(const uint8_t* cells, int column, int row, bool shown) {
  std::fwrite(cells, 1, ScreenBytes, stdout);
  const unsigned char cursor[3] = {static_cast<unsigned char>(column),
                                   static_cast<unsigned char>(row),
                                   static_cast<unsigned char>(shown ? 1 : 0)};
  std::fwrite(cursor, 1, sizeof cursor, stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  HeadlessReset();
  if (argc == 1) {
    HeadlessType("10\r0.5\r100\r");
    PrepareRun();
    RandomSeed = 20261222;
    if (HeadlessRun(PlayProgram) != HeadlessWaiting) return 1;
    WriteScreen(VideoMemory, CursorColumn, CursorRow, ShowsCursor(CursorShape));
    return 0;
  }
  int hour, minute, second;
  if (argc < 3 || std::sscanf(argv[1], "%d:%d:%d", &hour, &minute, &second) != 3) {
    std::fprintf(stderr, "usage: screen_dump [HH:MM:SS KEYS [--break] [--frames]]\n");
    return 2;
  }
  bool frames = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--break") == 0) HeadlessBreakAtScriptEnd();
    if (std::strcmp(argv[i], "--frames") == 0) frames = true;
  }
  HeadlessType(argv[2]);
  HeadlessRecordFrames(frames);
  PrepareRun();
  SeedRandomFromTime(hour, minute, second, 0);
  const int ending = HeadlessRun(PlayProgram);
  for (const HeadlessFrame& frame : HeadlessFrames())
    WriteScreen(frame.cells, frame.cursorColumn, frame.cursorRow, ShowsCursor(frame.cursorShape));
  WriteScreen(VideoMemory, CursorColumn, CursorRow, ShowsCursor(CursorShape));
  if (ending == HeadlessWaiting)
    std::fprintf(stderr, "waiting\n");
  else
    std::fprintf(stderr, "exit %d\n", ending);
  return 0;
}
