#include "screen/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "screen/test_terminal.h"

namespace {

std::string Render(RenderState& state, const Screen& screen, int column = 0, int row = 0,
                   uint16_t shape = UnderlineCursorShape) {
  static auto out = std::make_unique<Buffer>();
  out->length = 0;
  RenderScreen(state, screen.cells, column, row, shape, *out);
  return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
}

TEST(Renderer, EveryCodeShowsAsItsPrintableGlyph) {
  Screen screen;
  // Codes 0 to 79 fill row 0, 80 to 159 row 1, 160 to 239 row 2 and the rest row 3. The mask keeps
  // the blink bit out of the attributes.
  for (int code = 0; code < 256; ++code)
    screen.Put(code % ScreenColumns, code / ScreenColumns, static_cast<uint8_t>(code),
               static_cast<uint8_t>(code & 0x7F));
  RenderState state;
  std::string bytes = Render(state, screen);
  TestTerminal terminal;
  terminal.Feed(bytes);
  EXPECT_EQ(terminal.faults, std::vector<std::string>{});
  EXPECT_EQ(terminal.Differences(screen), "");
  for (int code = 0; code < 256; ++code) {
    char32_t glyph = terminal.cells[code / ScreenColumns][code % ScreenColumns].ch;
    // C0 controls, DEL and the C1 range 0x80 to 0x9F would be acted on by a terminal, not shown.
    EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && (glyph < 0x80 || glyph >= 0xA0)) << code;
  }
  // The symbols of the control codes, and the two ends that show blank.
  EXPECT_EQ(terminal.cells[0][1].ch, U'☺');
  EXPECT_EQ(terminal.cells[0][7].ch, U'•');
  EXPECT_EQ(terminal.cells[0][0x1F].ch, U'▼');
  EXPECT_EQ(terminal.cells[1][0x7F - 80].ch, U'⌂');
  EXPECT_EQ(terminal.cells[0][0].ch, U' ');
  EXPECT_EQ(terminal.cells[3][0xFF - 240].ch, U'\u00A0');
}

// From a shown screen of blanks in light grey on black, one cell changes.
struct ChangeCase {
  // The low four bits are the foreground, the next three the background, the top bit blink. Red
  // and blue swap places against SGR: 0x4E gives foreground 14 as 93 and background 4 as 41. In
  // 0x17 the foreground is in force already, so only 44 is sent.
  uint8_t attr;
  bool truecolor;
  const char* expected;
};

TEST(Renderer, OneChangedCellSendsOneMoveItsColoursAndItsGlyph) {
  const ChangeCase cases[] = {
      {0x07, false, "\x1b[6;11HA\x1b[1;1H"},
      {0x01, false, "\x1b[6;11H\x1b[34mA\x1b[1;1H"},
      {0x08, false, "\x1b[6;11H\x1b[90mA\x1b[1;1H"},
      {0x1F, false, "\x1b[6;11H\x1b[97;44mA\x1b[1;1H"},
      {0x4E, false, "\x1b[6;11H\x1b[93;41mA\x1b[1;1H"},
      {0x70, false, "\x1b[6;11H\x1b[30;47mA\x1b[1;1H"},
      {0x2A, false, "\x1b[6;11H\x1b[92;42mA\x1b[1;1H"},
      {0x3C, false, "\x1b[6;11H\x1b[91;46mA\x1b[1;1H"},
      {0x5D, false, "\x1b[6;11H\x1b[95;45mA\x1b[1;1H"},
      {0x6B, false, "\x1b[6;11H\x1b[96;43mA\x1b[1;1H"},
      {0x17, false, "\x1b[6;11H\x1b[44mA\x1b[1;1H"},
      {0x86, false, "\x1b[6;11H\x1b[5;33mA\x1b[1;1H"},
      {0x1F, true, "\x1b[6;11H\x1b[38;2;255;255;255;48;2;0;0;170mA\x1b[1;1H"},
      {0x06, true, "\x1b[6;11H\x1b[38;2;170;85;0mA\x1b[1;1H"},
      {0x4E, true, "\x1b[6;11H\x1b[38;2;255;255;85;48;2;170;0;0mA\x1b[1;1H"},
      {0x39, true, "\x1b[6;11H\x1b[38;2;85;85;255;48;2;0;170;170mA\x1b[1;1H"},
  };
  for (const ChangeCase& c : cases) {
    RenderState state;
    state.caps.truecolor = c.truecolor;
    Screen screen;
    // This output is dropped: it makes cells, colours and cursor known to state, without which the
    // next render would be a full redraw.
    Render(state, screen);
    screen.Put(10, 5, 'A', c.attr);
    EXPECT_EQ(Render(state, screen), c.expected) << int{c.attr};
  }
}

struct MoveCase {
  const char* name;
  std::vector<int> cells;  // changed cells counted from row 5's start, lettered a, b, c
  bool gapInOtherColours;  // the cell at column 12 of row 5 is in white on blue
  int cursorColumn, cursorRow;
  const char* expected;
};

TEST(Renderer, MovesTheCursorOnlyWhereThatIsShorter) {
  const MoveCase cases[] = {
      {"adjacent cells", {10, 11, 12}, false, 0, 0, "\x1b[5;11Habc\x1b[1;1H"},
      {"short gap written again", {10, 12}, false, 0, 0, "\x1b[5;11Ha.b\x1b[1;1H"},
      {"long gap skipped", {10, 40}, false, 0, 0, "\x1b[5;11Ha\x1b[29Cb\x1b[1;1H"},
      {"gap in other colours skipped", {10, 12}, true, 0, 0, "\x1b[5;11Ha\x1b[1Cb\x1b[1;1H"},
      {"last column, then the next row", {79, 80}, false, 0, 0, "\x1b[5;80Ha\x1b[6;1Hb\x1b[1;1H"},
      {"cursor back on the row", {10}, false, 3, 4, "\x1b[5;11Ha\x1b[8D"},
      {"cursor on the next cell", {10}, false, 11, 4, "\x1b[5;11Ha"},
      {"cursor after the last column", {79}, false, 79, 4, "\x1b[5;80Ha\x1b[5;80H"},
  };
  for (const MoveCase& c : cases) {
    RenderState state;
    Screen screen('.', 0x07);
    // Put before the first render, so that the gap is an unchanged cell and not one of the
    // changes.
    if (c.gapInOtherColours) screen.Put(11, 4, '.', 0x1F);
    Render(state, screen);
    char letter = 'a';
    for (int cell : c.cells)
      screen.Put(cell % ScreenColumns, 4 + cell / ScreenColumns, letter++, 0x07);
    EXPECT_EQ(Render(state, screen, c.cursorColumn, c.cursorRow), c.expected) << c.name;
  }
}

TEST(Renderer, UnchangedScreenSendsNothing) {
  RenderState state;
  Screen screen('x', 0x1E);
  screen.Put(79, 24, 'z', 0x4F);
  EXPECT_NE(Render(state, screen, 79, 24, HiddenCursorShape), "");
  EXPECT_EQ(Render(state, screen, 79, 24, HiddenCursorShape), "");
  EXPECT_EQ(Render(state, screen, 79, 24, HiddenCursorShape), "");
}

TEST(Renderer, CursorShapeIsSentOnlyWhenItChanges) {
  RenderState state;
  Screen screen;
  Render(state, screen, 0, 0, UnderlineCursorShape);
  EXPECT_EQ(Render(state, screen, 0, 0, HiddenCursorShape), "\x1b[?25l");
  EXPECT_EQ(Render(state, screen, 0, 0, 0x2607), "");
  EXPECT_EQ(Render(state, screen, 3, 2, UnderlineCursorShape), "\x1b[3;4H\x1b[?25h\x1b[3 q");
  EXPECT_EQ(Render(state, screen, 3, 2, 0x0007), "");
}

// At the end the cursor takes back the terminal's own style: DECSCUSR's 0 to
// 6 as they were, any other as its default, 0.
TEST(Renderer, TheEndGivesTheCursorBackItsStyle) {
  const struct {
    int style;
    std::string sent;
  } cases[] = {{-1, "\x1b[0 q"}, {0, "\x1b[0 q"}, {6, "\x1b[6 q"}, {7, "\x1b[0 q"}};
  for (const auto& c : cases) {
    char bytes[TerminalEndLongest];
    const std::string end(bytes, TerminalEndBytes(TerminalCaps{}, c.style, bytes));
    EXPECT_NE(end.find(c.sent), std::string::npos) << c.style;
  }
}

TEST(Renderer, FullRedrawAfterInvalidationCoversEveryCell) {
  RenderState state;
  Screen screen('#', 0x4E);
  Render(state, screen);
  TestTerminal terminal;  // a cleared terminal: nothing of the old screen left
  InvalidateRenderState(state);
  terminal.Feed(Render(state, screen, 5, 6, UnderlineCursorShape));
  EXPECT_EQ(terminal.faults, std::vector<std::string>{});
  EXPECT_EQ(terminal.Differences(screen), "");
  EXPECT_EQ(terminal.column, 5);
  EXPECT_EQ(terminal.row, 6);
  EXPECT_TRUE(terminal.cursorShown);
  EXPECT_EQ(terminal.cursorStyle, 3);
}

// A window's rows moved down (a line inserted at its top) or up (the window
// scrolled), with other content beside it: the terminal shifts the rows and
// only the cells beside the window and the new row are sent.
TEST(Renderer, ShiftedRowsAreShiftedByTheTerminal) {
  for (int by : {1, -1, 3, -2}) {
    RenderState state;
    TestTerminal terminal;
    Screen screen('#', 0x1E);
    // Each row starts 7 letters after the one above; as 7 and 26 share no factor, no two of the 23
    // rows are alike and a moved row can be matched without doubt.
    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 67; ++column)
        screen.Put(column, row, static_cast<uint8_t>('a' + (row * 7 + column) % 26), 0x0A);
    screen.Put(75, 12, 'P', 0x0E);  // beside the window: stays where it is
    terminal.Feed(Render(state, screen));
    Screen moved = screen;
    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 67; ++column) {
        // With by = 3, row 4 takes the old row 1 and rows 1 to 3 turn blank; with by = -2 the
        // blank rows are 22 and 23.
        int from = row - by;
        if (from >= 1 && from <= 23) {
          const uint8_t* source = &screen.cells[(from * ScreenColumns + column) * 2];
          moved.Put(column, row, source[0], source[1]);
        } else {
          moved.Put(column, row, ' ', 0x07);
        }
      }
    std::string bytes = Render(state, moved, 3, 2);
    terminal.Feed(bytes);
    EXPECT_EQ(terminal.faults, std::vector<std::string>{}) << by;
    EXPECT_EQ(terminal.Differences(moved), "") << by;
    // Redrawn cell by cell, the window alone would take over 1500 bytes.
    EXPECT_LT(bytes.size(), 700u) << by;
    // CSI L inserts lines and CSI M deletes them. No cell holds either capital, so the letter can
    // only come from such a sequence.
    EXPECT_NE(bytes.find(by > 0 ? 'L' : 'M'), std::string::npos) << by;
  }
}

// The capability sets the renderer meets: the baseline of a terminal that
// terminfo does not know, xterm's, the Linux console's, one without a scroll
// region, and 24-bit colours.
struct CapsCase {
  const char* name;
  TerminalCaps caps;
};
// Fields not named keep their defaults, so every set but "no scroll region" also shifts rows.
const CapsCase CapsCases[] = {
    {"baseline", {}},
    {"bce, ech and rep",
     {.backgroundErase = true, .eraseCharacters = true, .repeatCharacter = true}},
    {"bce and ech",
     {.backgroundErase = true, .eraseCharacters = true, .cursorShape = CursorShapes::LinuxConsole}},
    {"no scroll region", {.shiftRows = false, .cursorShape = CursorShapes::None}},
    {"truecolor, bce, ech and rep",
     {.backgroundErase = true,
      .eraseCharacters = true,
      .repeatCharacter = true,
      .truecolor = true}},
};

// Screens changing at random, in runs, single cells and the last column,
// for every capability set, under both colour rules: after every render the
// terminal shows exactly the cells and the cursor.
TEST(Renderer, TerminalFollowsEveryChange) {
  for (const CapsCase& c : CapsCases) {
    for (bool linuxRule : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (linuxRule ? ", Linux console's colour rule" : ""));
      std::mt19937 random(c.caps.truecolor ? 7 : 3);
      RenderState state;
      state.caps = c.caps;
      TestTerminal terminal;
      terminal.linuxRule = linuxRule;
      Screen screen;
      for (int step = 0; step < 300; ++step) {
        int changes = static_cast<int>(random() % 40);
        for (int i = 0; i < changes; ++i) {
          int cell = static_cast<int>(random() % (ScreenColumns * ScreenRows));
          int run = static_cast<int>(random() % 12) + 1;
          auto ch = static_cast<uint8_t>(random() % 3 == 0 ? ' ' : random());
          auto attr = static_cast<uint8_t>(random() % 3 == 0 ? random() : 0x07);
          for (; run > 0 && cell < ScreenColumns * ScreenRows; --run, ++cell)
            screen.Put(cell % ScreenColumns, cell / ScreenColumns, ch, attr);
        }
        if (random() % 4 == 0) {  // a band of rows moves up or down
          int top = static_cast<int>(random() % ScreenRows);
          int bottom = top + static_cast<int>(random() % (ScreenRows - top));
          int by = static_cast<int>(random() % 7) - 3;
          Screen before = screen;
          for (int row = top; row <= bottom; ++row) {
            int from = row - by;
            if (from < top || from > bottom) continue;
            std::copy_n(&before.cells[from * ScreenColumns * 2], ScreenColumns * 2,
                        &screen.cells[row * ScreenColumns * 2]);
          }
        }
        if (step % 50 == 0) {
          InvalidateRenderState(state);
          terminal = TestTerminal{};
          terminal.linuxRule = linuxRule;
        }
        int column = static_cast<int>(random() % ScreenColumns);
        int row = static_cast<int>(random() % ScreenRows);
        uint16_t shape = random() % 2 ? UnderlineCursorShape : HiddenCursorShape;
        terminal.Feed(RenderFrame(state, screen.cells, column, row, shape));
        ASSERT_EQ(terminal.faults, std::vector<std::string>{}) << step;
        ASSERT_EQ(terminal.Differences(screen), "") << step;
        ASSERT_EQ(terminal.column, column);
        ASSERT_EQ(terminal.row, row);
        ASSERT_FALSE(terminal.waitingToWrap);
        ASSERT_FALSE(terminal.synchronized);
        ASSERT_EQ(terminal.cursorShown, shape == UnderlineCursorShape);
      }
    }
  }
}

// The end's last bytes give the cursor its colour back: the colour the
// terminal told, as it told it, where there is one that fits; its default
// (OSC 112) otherwise; nothing where the program never set it.
TEST(Renderer, EndGivesTheCursorColourBack) {
  const std::string longest(CursorColourLongest, 'c');
  struct Case {
    bool set;
    std::string told;
    std::string end;
  };
  const Case cases[] = {
      {false, "", "\x1b[6 q"},
      {false, "rgb:cccc/cccc/cccc", "\x1b[6 q"},
      {true, "", "\x1b[6 q\x1b]112\x1b\\"},
      {true, "rgb:cccc/cccc/cccc", "\x1b[6 q\x1b]12;rgb:cccc/cccc/cccc\x1b\\"},
      {true, longest, "\x1b[6 q\x1b]12;" + longest + "\x1b\\"},
      {true, longest + "c", "\x1b[6 q\x1b]112\x1b\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    TerminalCaps caps;
    caps.cursorColour = c.set;
    char out[TerminalEndLongest];
    const std::string end(out, TerminalEndBytes(caps, 6, out, c.told));
    EXPECT_TRUE(end.ends_with(c.end)) << end;
  }
}

}  // namespace
