#include "calculator/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "effects/random.h"
#include "screen/headless/headless.h"
#include "screen/render.h"
#include "screen/test_terminal.h"

namespace {

// The program's own screens (the opening and one dialogue pass), replayed
// as the terminal back end sends them: under the Linux console's colour
// rule every cell comes out as under the usual one, as the cell model holds
// it; and where rep repeats glyphs the bytes are fewer.
TEST(Renderer, ProgramShowsTheSameCellsUnderBothColourRules) {
  HeadlessReset();
  HeadlessRecordFrames(true);
  PrepareRun();
  RandomSeed = 0x2A5F1C07;
  HeadlessType("10\r0.5\r100\r");
  try {
    PlayProgram();
  } catch (const HeadlessOutOfKeys&) {
  }
  const std::vector<HeadlessFrame>& frames = HeadlessFrames();
  ASSERT_GT(frames.size(), 40u);
  size_t bytes[2] = {};
  for (int withRepeat : {0, 1}) {
    for (bool linuxRule : {false, true}) {
      SCOPED_TRACE(std::string(withRepeat ? "rep" : "baseline") + (linuxRule ? ", Linux" : ""));
      RenderState state;
      state.caps.backgroundErase = state.caps.eraseCharacters = state.caps.repeatCharacter =
          withRepeat;
      TestTerminal terminal;
      terminal.linuxRule = linuxRule;
      bytes[withRepeat] = 0;
      for (size_t i = 0; i < frames.size(); ++i) {
        Screen screen;
        std::copy_n(frames[i].cells, ScreenBytes, screen.cells);
        std::string sent = RenderFrame(state, screen.cells, frames[i].cursorColumn,
                                       frames[i].cursorRow, frames[i].cursorShape);
        bytes[withRepeat] += sent.size();
        terminal.Feed(sent);
        ASSERT_EQ(terminal.faults, std::vector<std::string>{}) << i;
        ASSERT_EQ(terminal.Differences(screen), "") << i;
      }
    }
  }
  EXPECT_LT(bytes[1], bytes[0] * 9 / 10);
}

// The program's screens on a terminal larger than the screen, 100 x 30,
// that paints the lines it inserts or deletes and the cells it erases in
// the colours in force, across its whole width: after the opening and
// eight passes, whose results scroll the input window, everything beyond
// the 80 x 25 cells is still blank in the terminal's own colours.
TEST(Renderer, NothingReachesBeyondTheScreenOnALargerTerminal) {
  HeadlessReset();
  HeadlessRecordFrames(true);
  PrepareRun();
  RandomSeed = 0x2A5F1C07;
  for (int pass = 0; pass < 8; ++pass) HeadlessType("10\r0.5\r100\r");
  try {
    PlayProgram();
  } catch (const HeadlessOutOfKeys&) {
  }
  const std::vector<HeadlessFrame>& frames = HeadlessFrames();
  ASSERT_GT(frames.size(), 60u);
  const struct {
    const char* name;
    TerminalCaps caps;
  } cases[] = {
      {"xterm's", {.backgroundErase = true, .eraseCharacters = true, .repeatCharacter = true}},
      {"baseline, truecolor", {.truecolor = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RenderState state;
    state.caps = c.caps;
    TestTerminal terminal(TestTerminal::MostColumns, TestTerminal::MostRows);
    terminal.eraseInForce = true;
    for (size_t i = 0; i < frames.size(); ++i) {
      static auto out = std::make_unique<Buffer>();
      out->length = 0;
      if (i == 0) ClearTerminal(state, *out);  // as the back end starts the picture
      RenderScreen(state, frames[i].cells, frames[i].cursorColumn, frames[i].cursorRow,
                   frames[i].cursorShape, *out);
      MarkSynchronized(state.caps, *out);
      terminal.Feed(std::string(reinterpret_cast<const char*>(out->bytes), out->length));
      Screen screen;
      std::copy_n(frames[i].cells, ScreenBytes, screen.cells);
      ASSERT_EQ(terminal.faults, std::vector<std::string>{}) << i;
      ASSERT_EQ(terminal.Differences(screen), "") << i;
      ASSERT_EQ(terminal.CellsBeyondTheScreen(), "") << i;
    }
    EXPECT_GT(terminal.lineShifts, 3);  // the scrolled window came through row shifts
  }
}

}  // namespace
