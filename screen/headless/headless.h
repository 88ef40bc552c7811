// The headless back end of the console, for tests: keys come from a script
// of terminal bytes, pauses are recorded instead of slept, and the screen is
// read straight from the cell model.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "screen/console.h"

// Thrown where the program would end, with its exit code.
struct HeadlessExit {
  int code;
};
// Thrown when the program waits for a key and the script has none left.
struct HeadlessOutOfKeys {};

// One brought-up-to-date screen, as a terminal would have been shown it.
struct HeadlessFrame {
  uint8_t cells[ScreenBytes];
  uint8_t cursorColumn, cursorRow;
  uint16_t cursorShape;
};

// Forgets the script, the recorded pauses, beeps and frames.
void HeadlessReset();
// HeadlessReset, then the console started and the text mode set: a blank
// 80 x 25 screen, the window the whole screen, nothing typed.
void HeadlessStart();

// What HeadlessRun gives where the code did not end the program.
inline constexpr int HeadlessReturned = -1;  // it returned
inline constexpr int HeadlessWaiting = -2;   // it waited for a key the script lacks

// Runs code on the headless console: the exit code where it ended the
// program, otherwise HeadlessReturned or HeadlessWaiting.
template <typename Code>
int HeadlessRun(Code code) {
  try {
    code();
  } catch (const HeadlessExit& exit) {
    return exit.code;
  } catch (const HeadlessOutOfKeys&) {
    return HeadlessWaiting;
  }
  return HeadlessReturned;
}
// Appends terminal bytes to the key script.
void HeadlessType(std::string_view bytes);
// Presses the break key now.
void HeadlessPressBreak();
// Presses the break key once the script has been read up to here.
void HeadlessBreakAtScriptEnd();
const std::vector<unsigned>& HeadlessPauses();
int HeadlessBeeps();
// Every progress report, as done and count, in order.
const std::vector<std::pair<int64_t, int64_t>>& HeadlessProgress();
// Records every presented screen from now on (off after HeadlessReset).
void HeadlessRecordFrames(bool on);
const std::vector<HeadlessFrame>& HeadlessFrames();

// The character and the attribute of the cell at screen column x, row y.
uint8_t CharAt(int x, int y);
uint8_t AttrAt(int x, int y);

// The glyphs of a screen rectangle (1-based, inclusive) as UTF-8 rows joined
// by line feeds.
std::string ScreenText(int x1, int y1, int x2, int y2);
// The attributes of a screen rectangle, one letter a cell from the legend;
// attributes it lacks show as '?'.
std::string ScreenAttrs(int x1, int y1, int x2, int y2,
                        std::initializer_list<std::pair<uint8_t, char>> legend);
// UTF-8 text of code-page-866 bytes.
std::string Utf8FromCp866(std::string_view cp866);
