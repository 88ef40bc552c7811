#include "screen/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "calculator/program.h"
#include "effects/random.h"
#include "screen/cp866.h"
#include "screen/headless.h"

namespace {

constexpr uint16_t Underline = 0x0607;
constexpr uint16_t Hidden = 0x2000;

struct Screen {
  uint8_t cells[ScreenBytes];
  explicit Screen(uint8_t ch = ' ', uint8_t attr = 0x07) {
    for (int i = 0; i < ScreenBytes; i += 2) {
      cells[i] = ch;
      cells[i + 1] = attr;
    }
  }
  void Put(int column, int row, uint8_t ch, uint8_t attr) {
    cells[(row * ScreenColumns + column) * 2] = ch;
    cells[(row * ScreenColumns + column) * 2 + 1] = attr;
  }
};

std::string Render(RenderState& state, const Screen& screen, int column = 0, int row = 0,
                   uint16_t shape = Underline) {
  static auto out = std::make_unique<Buffer>();
  out->length = 0;
  RenderScreen(state, screen.cells, column, row, shape, *out);
  return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
}

// A terminal as far as the renderer may use one: cursor positioning and
// moves along the row, SGR colours (sixteen or 24-bit), cursor visibility and
// style, a scroll region with lines inserted and deleted in it, UTF-8 text
// with the wait-to-wrap of the last column, characters erased in the colours
// in force and the last one repeated, synchronized output. Anything else,
// a control code among them, is recorded as a fault. Its colours follow the
// usual rule, or the Linux console's: there a bright foreground (SGR 90 to
// 97) also turns bold on, a dark one keeps it, only SGR 0 and 22 turn it
// off, and bold shows every foreground bright; erased cells take the dark
// form of the foreground.
struct TestTerminal {
  struct Cell {
    char32_t ch = U'?';
    int foreground = -1, background = -1;  // attribute colours; -1 the terminal's default
  };
  Cell cells[ScreenRows][ScreenColumns];
  int column = 0, row = 0;
  int top = 0, bottom = ScreenRows - 1;  // the scroll region
  bool waitingToWrap = false;
  int foreground = -1, background = -1;
  bool linuxRule = false;
  bool bold = false;
  char32_t lastPrinted = 0;  // the glyph a repeat repeats; 0 after anything else
  bool synchronized = false;
  bool cursorShown = true;
  int cursorStyle = 0;      // DECSCUSR's
  int linuxCursorType = 0;  // the Linux console's
  std::vector<std::string> faults;

  static int ColourOfAnsi(int ansi) {
    static const int colours[8] = {0, 4, 2, 6, 1, 5, 3, 7};  // red is 1 here, 4 in attributes
    return colours[ansi];
  }
  static int ColourOfRgb(int r, int g, int b) {
    static const char* palette[16] = {"000000", "0000aa", "00aa00", "00aaaa", "aa0000", "aa00aa",
                                      "aa5500", "aaaaaa", "555555", "5555ff", "55ff55", "55ffff",
                                      "ff5555", "ff55ff", "ffff55", "ffffff"};
    char hex[8];
    snprintf(hex, sizeof hex, "%02x%02x%02x", r, g, b);
    for (int i = 0; i < 16; ++i)
      if (std::strcmp(palette[i], hex) == 0) return i;
    return -2;
  }

  void Fault(const std::string& what) { faults.push_back(what); }

  void Select(const std::vector<int>& p) {
    for (size_t i = 0; i < p.size(); ++i) {
      int c = p[i];
      if (c == 0) {
        foreground = background = -1;
        bold = false;
      } else if (c == 22) {
        bold = false;
      } else if (c >= 30 && c <= 37) {
        foreground = ColourOfAnsi(c - 30);
      } else if (c >= 90 && c <= 97) {
        foreground = ColourOfAnsi(c - 90) + 8;
        bold = bold || linuxRule;
      } else if (c >= 40 && c <= 47) {
        background = ColourOfAnsi(c - 40);
      } else if ((c == 38 || c == 48) && i + 4 < p.size() && p[i + 1] == 2) {
        (c == 38 ? foreground : background) = ColourOfRgb(p[i + 2], p[i + 3], p[i + 4]);
        if (c == 38 && linuxRule) bold = foreground >= 8;  // its own pick of bold
        i += 4;
      } else if (c != 5 && c != 25) {
        Fault("SGR " + std::to_string(c));
      }
    }
  }

  // The foreground that text takes now.
  int ShownForeground() const {
    return linuxRule && bold && foreground >= 0 ? foreground | 8 : foreground;
  }

  void Control(const std::string& params, char final) {
    char32_t repeated = lastPrinted;
    lastPrinted = 0;
    std::vector<int> p;
    bool privateMode = !params.empty() && params[0] == '?';
    std::string text = privateMode ? params.substr(1) : params;
    bool styleSpace = !text.empty() && text.back() == ' ';
    if (styleSpace) text.pop_back();
    size_t start = 0;
    while (start <= text.size()) {
      size_t end = text.find(';', start);
      if (end == std::string::npos) end = text.size();
      p.push_back(end > start ? std::stoi(text.substr(start, end - start)) : 0);
      start = end + 1;
    }
    if (privateMode && p == std::vector<int>{25} && (final == 'h' || final == 'l')) {
      cursorShown = final == 'h';
    } else if (privateMode && p == std::vector<int>{2026} && (final == 'h' || final == 'l')) {
      if (synchronized == (final == 'h')) Fault("synchronized output marked twice");
      synchronized = final == 'h';
    } else if (!privateMode && final == 'b' && p.size() == 1) {
      if (repeated == 0) Fault("repeat after no glyph");
      for (int n = std::max(p[0], 1); n > 0 && repeated != 0; --n) Print(repeated);
    } else if (!privateMode && final == 'X' && p.size() == 1) {
      int erasedForeground = linuxRule && foreground >= 0 ? foreground & 7 : foreground;
      for (int c = column; c < std::min(column + std::max(p[0], 1), ScreenColumns); ++c)
        cells[row][c] = {U' ', erasedForeground, background};
    } else if (styleSpace && final == 'q') {
      cursorStyle = p[0];
    } else if (privateMode && final == 'c' && p.size() == 1) {
      linuxCursorType = p[0];
    } else if (final == 'H' && p.size() == 2) {
      row = std::min(std::max(p[0], 1), ScreenRows) - 1;
      column = std::min(std::max(p[1], 1), ScreenColumns) - 1;
      waitingToWrap = false;
    } else if (final == 'C' && p.size() == 1) {
      column = std::min(column + std::max(p[0], 1), ScreenColumns - 1);
      waitingToWrap = false;
    } else if (final == 'D' && p.size() == 1) {
      column = std::max(column - std::max(p[0], 1), 0);
      waitingToWrap = false;
    } else if (final == 'm' && !privateMode) {
      Select(p);
    } else if (final == 'r' && !privateMode && (p.size() == 2 || p == std::vector<int>{0})) {
      top = p.size() == 2 ? p[0] - 1 : 0;
      bottom = p.size() == 2 ? p[1] - 1 : ScreenRows - 1;
      if (top >= bottom || bottom >= ScreenRows) Fault("scroll region " + params);
      row = column = 0;
      waitingToWrap = false;
    } else if ((final == 'L' || final == 'M') && p.size() == 1 && !privateMode) {
      if (row < top || row > bottom) Fault("lines inserted outside the scroll region");
      // Lines come in unknown: a terminal may or may not paint them.
      for (int n = std::max(p[0], 1); n > 0; --n) {
        if (final == 'L') {
          for (int r = bottom; r > row; --r) std::copy_n(cells[r - 1], ScreenColumns, cells[r]);
          std::fill_n(cells[row], ScreenColumns, Cell{});
        } else {
          for (int r = row; r < bottom; ++r) std::copy_n(cells[r + 1], ScreenColumns, cells[r]);
          std::fill_n(cells[bottom], ScreenColumns, Cell{});
        }
      }
      column = 0;
      waitingToWrap = false;
    } else {
      Fault("CSI " + params + final);
    }
  }

  void Print(char32_t ch) {
    if (waitingToWrap) {
      Fault("text after the last column");
      waitingToWrap = false;
      column = 0;
      if (++row == ScreenRows) {
        Fault("scrolled");
        row = ScreenRows - 1;
      }
    }
    cells[row][column] = {ch, ShownForeground(), background};
    lastPrinted = ch;
    if (column == ScreenColumns - 1)
      waitingToWrap = true;
    else
      ++column;
  }

  void Feed(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
      auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        if (i + 1 >= bytes.size() || bytes[i + 1] != '[') {
          Fault("ESC not followed by [");
          ++i;
          continue;
        }
        size_t end = i + 2;
        while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
        if (end == bytes.size()) {
          Fault("unfinished CSI");
          return;
        }
        Control(bytes.substr(i + 2, end - i - 2), bytes[end]);
        i = end + 1;
      } else if (byte < 0x20 || byte == 0x7F) {
        lastPrinted = 0;
        Fault("control code " + std::to_string(byte));
        ++i;
      } else if (byte < 0x80) {
        Print(byte);
        ++i;
      } else {
        int extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : -1;
        if (extra < 0 || i + static_cast<size_t>(extra) >= bytes.size()) {
          Fault("bad UTF-8");
          ++i;
          continue;
        }
        char32_t ch = byte & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
          auto next = static_cast<unsigned char>(bytes[i + k]);
          if ((next & 0xC0) != 0x80) Fault("bad UTF-8");
          ch = (ch << 6) | (next & 0x3F);
        }
        if (ch < 0xA0 && ch >= 0x80) Fault("C1 control");
        Print(ch);
        i += extra + 1;
      }
    }
  }

  // Where the screen differs from what the cells should show, or "".
  std::string Differences(const Screen& screen) const {
    std::string out;
    for (int r = 0; r < ScreenRows; ++r) {
      for (int c = 0; c < ScreenColumns; ++c) {
        const uint8_t* cell = &screen.cells[(r * ScreenColumns + c) * 2];
        const Cell& shown = cells[r][c];
        if (shown.ch != Cp866Glyphs[cell[0]] || shown.foreground != (cell[1] & 15) ||
            shown.background != ((cell[1] >> 4) & 7))
          out += "cell " + std::to_string(c) + "," + std::to_string(r) + " ";
      }
    }
    return out;
  }
};

TEST(Renderer, EveryCodeShowsAsItsPrintableGlyph) {
  Screen screen;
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
  EXPECT_NE(Render(state, screen, 79, 24, Hidden), "");
  EXPECT_EQ(Render(state, screen, 79, 24, Hidden), "");
  EXPECT_EQ(Render(state, screen, 79, 24, Hidden), "");
}

TEST(Renderer, CursorShapeIsSentOnlyWhenItChanges) {
  RenderState state;
  Screen screen;
  Render(state, screen, 0, 0, Underline);
  EXPECT_EQ(Render(state, screen, 0, 0, Hidden), "\x1b[?25l");
  EXPECT_EQ(Render(state, screen, 0, 0, 0x2607), "");
  EXPECT_EQ(Render(state, screen, 3, 2, Underline), "\x1b[3;4H\x1b[?25h\x1b[3 q");
  EXPECT_EQ(Render(state, screen, 3, 2, 0x0007), "");
}

TEST(Renderer, FullRedrawAfterInvalidationCoversEveryCell) {
  RenderState state;
  Screen screen('#', 0x4E);
  Render(state, screen);
  TestTerminal terminal;  // a cleared terminal: nothing of the old screen left
  InvalidateRenderState(state);
  terminal.Feed(Render(state, screen, 5, 6, Underline));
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
    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 67; ++column)
        screen.Put(column, row, static_cast<uint8_t>('a' + (row * 7 + column) % 26), 0x0A);
    screen.Put(75, 12, 'P', 0x0E);  // beside the window: stays where it is
    terminal.Feed(Render(state, screen));
    Screen moved = screen;
    for (int row = 1; row <= 23; ++row)
      for (int column = 1; column <= 67; ++column) {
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

// Renders a screen as the terminal back end does: one frame, marked for
// synchronized output.
std::string RenderFrame(RenderState& state, const uint8_t* cells, int column, int row,
                        uint16_t shape) {
  static auto out = std::make_unique<Buffer>();
  out->length = 0;
  RenderScreen(state, cells, column, row, shape, *out);
  MarkSynchronized(state.caps, *out);
  return std::string(reinterpret_cast<const char*>(out->bytes), out->length);
}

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
        uint16_t shape = random() % 2 ? Underline : Hidden;
        terminal.Feed(RenderFrame(state, screen.cells, column, row, shape));
        ASSERT_EQ(terminal.faults, std::vector<std::string>{}) << step;
        ASSERT_EQ(terminal.Differences(screen), "") << step;
        ASSERT_EQ(terminal.column, column);
        ASSERT_EQ(terminal.row, row);
        ASSERT_FALSE(terminal.waitingToWrap);
        ASSERT_FALSE(terminal.synchronized);
        ASSERT_EQ(terminal.cursorShown, shape == Underline);
      }
    }
  }
}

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
