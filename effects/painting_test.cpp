/*
 * Checks the painting routines by running them on the headless screen and comparing the resulting
 * cells with pictures typed into the tests. Most tests first fill the screen with a known
 * character and attribute, set a window and cursor, call one routine, then read the cells back as
 * text, as attribute letters or as raw bytes. The fixture supplies the fill and a check that the
 * cells outside a rectangle kept their value. Screen, window, cursor, CurrentAttr and RandomSeed
 * are global state, so a test sets whichever of them its result depends on before it paints.
 */
#include "effects/painting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "effects/random.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

constexpr uint8_t BackdropAttr = 0x07;
constexpr uint8_t PaintAttr = 0x1E;

class PaintingTest : public ::testing::Test {
 protected:
  // A fresh screen for each test: EmptyCentredTextMovesTheCursorToTheMiddle fills nothing itself
  // and relies on starting with blanks in attribute 0x07.
  void SetUp() override { HeadlessStart(); }

  // Stores straight into the cells, character at the even offset and attribute at the odd one, so
  // neither window nor cursor affects the fill or is changed by it.
  static void FillScreen(uint8_t ch, uint8_t attr) {
    for (int i = 0; i < ScreenBytes; i += 2) {
      VideoMemory[i] = ch;
      VideoMemory[i + 1] = attr;
    }
  }

  // Every cell outside the screen rectangle (1-based, inclusive) holds ch in
  // attr.
  static testing::AssertionResult UnchangedOutside(int x1, int y1, int x2, int y2, uint8_t ch,
                                                   uint8_t attr) {
    for (int row = 1; row <= ScreenRows; ++row)
      for (int column = 1; column <= ScreenColumns; ++column) {
        // Columns and rows count from 1, so the rectangle 0, 0, 0, 0 excludes no cell and makes
        // this a check of the whole screen.
        if (column >= x1 && column <= x2 && row >= y1 && row <= y2) continue;
        if (CharAt(column, row) != ch || AttrAt(column, row) != attr)
          return testing::AssertionFailure() << "cell (" << column << ", " << row << ") changed";
      }
    return testing::AssertionSuccess();
  }

  // The glyph is a string because the pattern characters take several bytes in UTF-8, which a
  // repeated char could not hold.
  static std::string Repeat(const std::string& glyph, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += glyph;
    return out;
  }

  static std::string Letters(int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += static_cast<char>('A' + i % 26);
    return out;
  }
};

TEST_F(PaintingTest, CellRunCrossesRowEndsIgnoresTheWindowAndLeavesTheCursor) {
  FillScreen('.', BackdropAttr);
  SetWindow(78, 2, 80, 3);
  // Window coordinates: (1, 1) is screen column 78 of row 2. Five cells from there take columns 78
  // to 80, then columns 1 and 2 of row 3, which lie outside the window.
  MoveCursor(1, 1);
  WriteCellRun(0x0F, PaintAttr, 5);
  WriteCellOnPage(1, 'x', PaintAttr);  // no such page
  EXPECT_EQ(ScreenText(75, 1, 80, 3),
            "......\n"
            "...☼☼☼\n"
            "......");
  EXPECT_EQ(ScreenText(1, 3, 3, 3), "☼☼.");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
  MoveCursor(3, 2);
  WriteCellOnPage(0, 'x', PaintAttr);
  EXPECT_EQ(ScreenText(78, 3, 80, 3), "..x");
  EXPECT_EQ(ScreenAttrs(78, 3, 80, 3, {{BackdropAttr, '.'}, {PaintAttr, 'Y'}}), "..Y");
}

TEST_F(PaintingTest, CellAttrChangesTheAttributeOnly) {
  FillScreen('.', BackdropAttr);
  SetCellAttr(CellOffset(3, 2), PaintAttr);
  EXPECT_EQ(ScreenAttrs(1, 1, 4, 3, {{BackdropAttr, '.'}, {PaintAttr, 'Y'}}),
            "....\n"
            "..Y.\n"
            "....");
  EXPECT_EQ(ScreenText(1, 1, 4, 3), "....\n....\n....");
}

// The window of the border rows, columns 2 to 68: 67 columns wide.
TEST_F(PaintingTest, CentredTextInTheBorderRowWindow) {
  struct Case {
    int length;
    int screenColumn;
  };
  // With right - left = 66, length 56 gives (66 - 56 + 1) >> 1 = 5, plus 1 is window column 6, or
  // screen column 7. Length 66 leaves one spare column, which the shift drops, so it starts at
  // column 2 just as the full-width 67 does.
  const Case cases[] = {{56, 7}, {59, 6}, {67, 2}, {66, 2}, {1, 35}};
  for (const Case& c : cases) {
    SetTextMode80x25();
    SetWindow(2, 1, 68, 25);
    std::string text(c.length, 'x');
    WriteCentred(1, text);
    EXPECT_EQ(ScreenText(1, 1, 80, 1), std::string(c.screenColumn - 1, ' ') + text +
                                           std::string(80 - (c.screenColumn - 1) - c.length, ' '))
        << "length " << c.length;
  }
}

TEST_F(PaintingTest, EmptyCentredTextMovesTheCursorToTheMiddle) {
  SetWindow(2, 1, 68, 25);
  WriteCentred(25, "");
  // Length 0 gives (67 >> 1) + 1 = 34.
  EXPECT_EQ(CursorX(), 34);
  EXPECT_EQ(CursorY(), 25);
  EXPECT_TRUE(UnchangedOutside(0, 0, 0, 0, ' ', 0x07));
}

TEST_F(PaintingTest, CentredTextWiderThanTheWindowIsWrittenFromTheCursor) {
  FillScreen('.', BackdropAttr);
  SetWindow(3, 2, 12, 5);
  MoveCursor(2, 2);
  // One letter too many for ten columns: 9 - 11 + 1 is -1, as 16 bits 0xFFFF, shifted 0x7FFF, plus
  // 1 is 0x8000, whose low byte is column 0. The cursor therefore stays at window (2, 2), nine
  // letters fit on that row and J and K wrap to the next.
  WriteCentred(1, Letters(11));
  EXPECT_EQ(ScreenText(2, 1, 13, 6),
            "............\n"
            "............\n"
            "..ABCDEFGHI.\n"
            ".JK.........\n"
            "............\n"
            "............");
}

TEST_F(PaintingTest, CentredTextOffTheWindowWritesWhereTheConsoleWould) {
  struct Case {
    int length;
    int row;
  };
  // Lengths 11 to 200 in a 10-column window give column bytes of 0 or 130
  // and above; row 5 lies below the 4-row window.
  const Case cases[] = {{11, 1}, {12, 1}, {13, 2}, {40, 3}, {200, 1}, {4, 5}};
  for (const Case& c : cases) {
    std::string text = Letters(c.length);
    SetTextMode80x25();
    SetWindow(3, 2, 12, 5);
    MoveCursor(2, 2);
    // The reference run: plain console output from the same cursor. Its screen and cursor are
    // saved before the mode is set again for the run under test.
    WriteText(text);
    EndWrite();
    std::string expected = ScreenText(1, 1, 80, 25);
    int x = CursorX(), y = CursorY();

    SetTextMode80x25();
    SetWindow(3, 2, 12, 5);
    MoveCursor(2, 2);
    WriteCentred(static_cast<uint8_t>(c.row), text);
    EXPECT_EQ(ScreenText(1, 1, 80, 25), expected) << "length " << c.length;
    EXPECT_EQ(CursorX(), x) << "length " << c.length;
    EXPECT_EQ(CursorY(), y) << "length " << c.length;
  }
}

TEST_F(PaintingTest, CentredTextInASmallWindow) {
  FillScreen('.', BackdropAttr);
  SetWindow(3, 2, 12, 5);
  WriteCentred(1, "ABCD");  // four spare columns: three left, three right
  WriteCentred(2, "ABC");   // seven: three left, four right
  WriteCentred(3, Letters(9));
  WriteCentred(4, "");
  EXPECT_EQ(ScreenText(2, 1, 13, 6),
            "............\n"
            "....ABCD....\n"
            "....ABC.....\n"
            ".ABCDEFGHI..\n"
            "............\n"
            "............");
  EXPECT_EQ(CursorX(), 6);
  EXPECT_EQ(CursorY(), 4);
}

TEST_F(PaintingTest, BackdropFillsTheScreenWithOneOfSeventeenCharacters) {
  std::set<std::string> seen;
  for (uint32_t seed = 0; seed < 100; ++seed) {
    SetTextMode80x25();
    // Away from the top left, so the cursor check below passes only if the fill itself homes the
    // cursor.
    MoveCursor(40, 12);
    CurrentAttr = static_cast<uint8_t>(0x10 + seed % 0x60);
    RandomSeed = seed;
    FillBackdrop();
    std::string glyph = ScreenText(1, 1, 1, 1);
    seen.insert(glyph);
    std::string row = Repeat(glyph, 80);
    std::string screen = row;
    for (int i = 1; i < 25; ++i) screen += "\n" + row;
    ASSERT_EQ(ScreenText(1, 1, 80, 25), screen) << "seed " << seed;
    // The text comparison above sees only glyphs; this one also covers the attribute of every
    // cell.
    ASSERT_TRUE(UnchangedOutside(0, 0, 0, 0, VideoMemory[0], CurrentAttr)) << "seed " << seed;
    ASSERT_EQ(CursorX(), 1);
    ASSERT_EQ(CursorY(), 1);
  }
  std::set<std::string> patterns;
  for (const char* glyph :
       {"☼", "‼", "#", "*", "+", ":", "=", "░", "▒", "▓", "─", "┼", "╬", "╪", "▄", "▐", "■"})
    patterns.insert(glyph);
  // Equality works both ways: the hundred seeds reach all seventeen patterns and draw nothing
  // else, such as the unused index 0.
  EXPECT_EQ(seen, patterns);
}

TEST_F(PaintingTest, BackdropStoresControlCodesAsCharacters) {
  // Seed 0 steps to 1, which draws 0 of 17; seed 2 steps to 269551627,
  // which draws 1.
  struct Case {
    uint32_t seed;
    uint8_t code;
  };
  // The draw plus 1 is the index into FillChars: 1 * 17 div 2^32 = 0 picks entry 1, 0x0F, and
  // 269551627 * 17 div 2^32 = 1 picks entry 2, 0x13.
  for (Case c : {Case{0, 0x0F}, Case{2, 0x13}}) {
    SetTextMode80x25();
    CurrentAttr = PaintAttr;
    RandomSeed = c.seed;
    FillBackdrop();
    EXPECT_TRUE(UnchangedOutside(0, 0, 0, 0, c.code, PaintAttr)) << "seed " << c.seed;
  }
}

TEST_F(PaintingTest, EmblemIsALetterABetweenTwoBrackets) {
  FillScreen('.', BackdropAttr);
  CurrentAttr = PaintAttr;
  DrawEmblem();
  EXPECT_EQ(ScreenText(20, 2, 61, 22),
            "..........................................\n"
            ".█▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀..................\n"
            ".█................▄▄▄▄▄▄..................\n"
            ".█...............▄▄▄▄▄▄▄▄...............█.\n"
            ".█..............▄▄▄▄..▄▄▄▄..............█.\n"
            ".█.............▄▄▄▄....▄▄▄▄.............█.\n"
            ".█............▄▄▄▄......▄▄▄▄............█.\n"
            ".█...........▄▄▄▄........▄▄▄▄...........█.\n"
            ".█..........▄▄▄▄..........▄▄▄▄..........█.\n"
            ".█.........▄▄▄▄............▄▄▄▄.........█.\n"
            ".█........▄▄▄▄..............▄▄▄▄........█.\n"
            ".█.......▄▄▄▄▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▄▄▄▄.......█.\n"
            ".█......▄▄▄▄..................▄▄▄▄......█.\n"
            ".█.....▄▄▄▄....................▄▄▄▄.....█.\n"
            ".█....▄▄▄▄......................▄▄▄▄....█.\n"
            ".█...▄▄▄▄........................▄▄▄▄...█.\n"
            ".█..▄▄▄▄..........................▄▄▄▄..█.\n"
            "...▄▄▄▄............................▄▄▄▄.█.\n"
            "........................................█.\n"
            "..................▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀.\n"
            "..........................................");
  EXPECT_TRUE(UnchangedOutside(20, 2, 61, 22, '.', BackdropAttr));
  // The emblem contains no full stop, so a full stop marks an unpainted cell, which must keep the
  // old attribute.
  for (int offset = 0; offset < ScreenBytes; offset += 2)
    ASSERT_EQ(VideoMemory[offset + 1], VideoMemory[offset] == '.' ? BackdropAttr : PaintAttr)
        << "cell offset " << offset;
  // Cell runs leave the cursor alone, so it rests where the drawing last placed it, on the lowest
  // cell of the right bracket's upright.
  EXPECT_EQ(CursorX(), 60);
  EXPECT_EQ(CursorY(), 20);
  EXPECT_EQ(HeadlessPauses(), std::vector<unsigned>{256});
}

TEST_F(PaintingTest, ShadowOfTheCreditBoxWindow) {
  FillScreen(0xB0, PaintAttr);
  // The shadow falls on columns 77 and 78 of rows 20 to 23, and on columns 70 to 78 of row 24.
  SetWindow(68, 19, 76, 23);
  DrawShadow();
  EXPECT_EQ(ScreenAttrs(66, 18, 80, 25, {{PaintAttr, '.'}, {0x04, 'r'}}),
            "...............\n"
            "...............\n"
            "...........rr..\n"
            "...........rr..\n"
            "...........rr..\n"
            "...........rr..\n"
            "....rrrrrrrrr..\n"
            "...............");
  EXPECT_TRUE(UnchangedOutside(66, 18, 80, 25, 0xB0, PaintAttr));
  for (int offset = 0; offset < ScreenBytes; offset += 2) ASSERT_EQ(VideoMemory[offset], 0xB0);
}

TEST_F(PaintingTest, ShadowPastTheScreenEdgeIsClipped) {
  FillScreen('.', PaintAttr);
  // The two shadow columns would be 80 and 81, so only 80 is painted. Cells are stored row after
  // row, so an unclipped column 81 would land in column 1 of the next row.
  SetWindow(70, 20, 79, 24);
  DrawShadow();
  EXPECT_EQ(ScreenAttrs(68, 19, 80, 25, {{PaintAttr, '.'}, {0x04, 'r'}}),
            ".............\n"
            ".............\n"
            "............r\n"
            "............r\n"
            "............r\n"
            "............r\n"
            "....rrrrrrrrr");
  EXPECT_TRUE(UnchangedOutside(68, 19, 80, 25, '.', PaintAttr));

  FillScreen('.', PaintAttr);
  // With the window in the bottom right corner the whole shadow lies off the screen, and no cell
  // may change.
  SetWindow(72, 21, 80, 25);
  DrawShadow();
  EXPECT_TRUE(UnchangedOutside(0, 0, 0, 0, '.', PaintAttr));
}

}  // namespace
