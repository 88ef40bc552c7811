#include "calculator/program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "effects/random.h"
#include "screen/headless.h"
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

}  // namespace
