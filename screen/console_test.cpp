/*
 * Checks the console's output, windowing, cursor and line input against the headless back end,
 * where the screen is an array of cells and keys come from a script. The fixture restarts the
 * console before each test, so every test begins on a blank screen with no keys queued. Cursor
 * positions count from the window's corner, while ScreenText and ScreenAttrs take screen
 * coordinates; both start at 1. Line input tests queue their bytes before reading, because a read
 * that runs out of keys throws instead of waiting.
 */
#include "screen/console.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/headless/headless.h"

namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { HeadlessStart(); }
};

std::string Repeat(const std::string& glyph, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += glyph;
  return out;
}

// The window from screen column 3 to 7, rows 2 to 4, with one cell of its
// surroundings on each side.
std::string AroundSmallWindow() {
  return ScreenText(2, 1, 8, 5);
}

TEST_F(ConsoleTest, TextAsWideAsTheWindowLeavesTheCursorOnTheNextRow) {
  // Columns 70 to 80 are 11 cells, so the last character fills the row and the cursor wraps at
  // once, not when a twelfth arrives.
  SetWindow(70, 8, 80, 18);
  WriteText("Exactly 11!");
  EndWrite();
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
  EXPECT_EQ(ScreenText(70, 8, 80, 9), "Exactly 11!\n           ");
}

TEST_F(ConsoleTest, LineFeedInAClearedWindowGoesToRowTwoSameColumn) {
  SetWindow(10, 5, 30, 10);
  ClearWindow();
  WriteChar(10);
  EndWrite();
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, OutputWrapsAndScrollsInsideTheWindowOnly) {
  // Even offsets hold characters and odd ones attributes, so the step of 2 leaves the attributes
  // at 0x07 for the check below.
  for (int i = 0; i < ScreenBytes; i += 2) VideoMemory[i] = '#';
  SetWindow(3, 2, 7, 4);
  CurrentAttr = 0x1E;
  // 17 letters into 5 x 3 cells: the 15th fills the window and scrolls abcde away, then p and q
  // land on the new bottom row, leaving the cursor at column 3.
  WriteText("abcdefghijklmnopq");
  EndWrite();
  EXPECT_EQ(AroundSmallWindow(),
            "#######\n"
            "#fghij#\n"
            "#klmno#\n"
            "#pq   #\n"
            "#######");
  // The three blanks after "pq" must carry 0x1E too: a row scrolled in takes CurrentAttr.
  EXPECT_EQ(ScreenAttrs(2, 1, 8, 5, {{0x07, '.'}, {0x1E, 'Y'}}),
            ".......\n"
            ".YYYYY.\n"
            ".YYYYY.\n"
            ".YYYYY.\n"
            ".......");
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 3);
}

TEST_F(ConsoleTest, ControlBytesMoveTheCursorAndWriteNothing) {
  SetWindow(3, 2, 7, 4);
  WriteText("ab");
  WriteChar(8);
  WriteChar(8);
  WriteChar(8);  // not past the left column
  // X overwrites a, the bell moves nothing, y overwrites b, and the carriage return lets Z replace
  // X. The line feed then keeps column 2 and only goes down a row.
  WriteText("X\a");
  WriteText("y\rZ\n");
  EndWrite();
  EXPECT_EQ(ScreenText(3, 2, 7, 3), "Zy   \n     ");
  EXPECT_EQ(HeadlessBeeps(), 1);
  EXPECT_EQ(CursorX(), 2);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, EndLineAppendsALineEnd) {
  SetWindow(3, 2, 7, 4);
  WriteText("ab");
  EndLine();
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, InsertLinePushesRowsDownAndBlanksTheCursorRow) {
  SetWindow(3, 2, 7, 4);
  WriteText("aaaaabbbbbccccc");
  EndWrite();  // the third row scrolled: aaaaa is gone
  MoveCursor(1, 2);
  CurrentAttr = 0x40;
  // Before this the rows are bbbbb, ccccc and a blank one; ccccc moves to row 3 and the blank row
  // drops off the bottom.
  InsertLine();
  EXPECT_EQ(ScreenText(3, 2, 7, 4), "bbbbb\n     \nccccc");
  EXPECT_EQ(ScreenAttrs(3, 2, 7, 4, {{0x07, '.'}, {0x40, 'r'}}), ".....\nrrrrr\n.....");
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, InsertLineOncePerRowBlanksTheWholeWindow) {
  for (int i = 0; i < ScreenBytes; i += 2) VideoMemory[i] = '#';
  SetWindow(2, 2, 68, 24);
  CurrentAttr = 0x4E;
  MoveCursor(1, 1);
  // Rows 2 to 24 are 23 rows, and each call at the top pushes one row of '#' out at the bottom;
  // one call fewer would leave a row of them.
  for (int i = 0; i < 23; ++i) InsertLine();
  std::string blankRow(67, ' ');
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(ScreenText(1, row, 69, row), "#" + blankRow + "#");
    EXPECT_EQ(ScreenAttrs(1, row, 69, row, {{0x07, '.'}, {0x4E, 'y'}}),
              "." + std::string(67, 'y') + ".");
  }
  EXPECT_EQ(ScreenText(1, 25, 80, 25), std::string(80, '#'));
  EXPECT_EQ(ScreenText(1, 1, 80, 1), std::string(80, '#'));
}

TEST_F(ConsoleTest, ClearingUsesTheCurrentAttributeAndKeepsItsBounds) {
  SetWindow(3, 2, 7, 4);
  WriteText("abcdefgh");
  EndWrite();
  MoveCursor(2, 1);
  CurrentAttr = 0x70;
  // From column 2 of a 5-column row this blanks four cells, b to e; the a before them keeps 0x07
  // and the cursor stays.
  ClearToLineEnd();
  EXPECT_EQ(ScreenText(2, 2, 8, 3), " a     \n fgh   ");
  EXPECT_EQ(ScreenAttrs(2, 2, 8, 2, {{0x07, '.'}, {0x70, 'g'}}), "..gggg.");
  EXPECT_EQ(CursorX(), 2);
  ClearWindow();
  EXPECT_EQ(ScreenAttrs(2, 1, 8, 5, {{0x07, '.'}, {0x70, 'g'}}),
            ".......\n.ggggg.\n.ggggg.\n.ggggg.\n.......");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(ConsoleTest, InvalidWindowsAndCursorPositionsAreIgnored) {
  SetWindow(3, 2, 67, 24);
  MoveCursor(5, 6);
  struct Window {
    int x1, y1, x2, y2;
  };
  // Each window breaks one rule: column 0, row 0, left beyond right, top below bottom, right past
  // 80, bottom past 25.
  for (Window w : {Window{0, 2, 10, 10}, Window{1, 0, 10, 10}, Window{11, 2, 10, 10},
                   Window{1, 11, 10, 10}, Window{1, 1, 81, 10}, Window{1, 1, 10, 26}}) {
    SetWindow(w.x1, w.y1, w.x2, w.y2);
    // A corner packs its zero-based row in the high byte and column in the low one: (3, 2) gives
    // 0x0102 and (67, 24) gives 0x1742.
    EXPECT_EQ(WindowTopLeft, 0x0102) << w.x1 << ' ' << w.y1 << ' ' << w.x2 << ' ' << w.y2;
    EXPECT_EQ(WindowBottomRight, 0x1742);
  }
  // The window is 65 columns by 23 rows, so 66 and 24 are the first values out of range.
  for (auto [x, y] : {std::pair{0, 1}, {1, 0}, {66, 1}, {1, 24}, {130, 1}, {-1, 3}}) {
    MoveCursor(x, y);
    EXPECT_EQ(CursorX(), 5) << x << ' ' << y;
    EXPECT_EQ(CursorY(), 6);
  }
  MoveCursor(65, 23);
  // CursorColumn and CursorRow are zero-based screen positions: window column 65 is screen column
  // 67, stored as 66.
  EXPECT_EQ(CursorColumn, 66);
  EXPECT_EQ(CursorRow, 23);
  SetWindow(80, 25, 80, 25);
  EXPECT_EQ(WindowTopLeft, 0x184F);
}

TEST_F(ConsoleTest, ResetWindowToScreenKeepsTheCursor) {
  SetWindow(3, 2, 67, 24);
  MoveCursor(4, 5);
  ResetWindowToScreen();
  EXPECT_EQ(WindowTopLeft, 0x0000);
  EXPECT_EQ(WindowBottomRight, 0x184F);
  // Column 4, row 5 of a window at (3, 2) is screen cell (6, 6); the cursor stays on that cell and
  // only its origin changes.
  EXPECT_EQ(CursorX(), 6);
  EXPECT_EQ(CursorY(), 6);
}

TEST_F(ConsoleTest, CharacterRunsCrossRowEndsIgnoreTheWindowAndStopAtTheScreenEnd) {
  SetWindow(3, 2, 7, 4);
  MoveCursor(4, 1);  // screen column 6, row 2
  // 75 cells reach from column 6 to 80 and the other two go to the start of row 3, outside the
  // window's columns too.
  WriteCharRun(0x0F, 0x4E, 77);
  EXPECT_EQ(ScreenText(1, 2, 80, 3), "     " + Repeat("☼", 75) + "\n☼☼" + std::string(78, ' '));
  EXPECT_EQ(CursorX(), 4);
  EXPECT_EQ(CursorY(), 1);
  ResetWindowToScreen();
  MoveCursor(79, 25);
  // Only columns 79 and 80 are left on the last row, so eight of the ten are dropped.
  WriteCharRun('x', 0x07, 10);
  EXPECT_EQ(ScreenText(78, 25, 80, 25), " xx");
}

TEST_F(ConsoleTest, AttributeStoresLeaveTheCharacter) {
  VideoMemory[0] = 'q';
  StoreCellAttr(0, 0x04);
  StoreCellAttr(ScreenBytes - 2, 0x04);
  StoreCellAttr(ScreenBytes, 0x04);  // past the screen: ignored
  EXPECT_EQ(VideoMemory[0], 'q');
  EXPECT_EQ(VideoMemory[1], 0x04);
  EXPECT_EQ(VideoMemory[ScreenBytes - 1], 0x04);
}

class LineEditorTest : public ConsoleTest {
 protected:
  // Gives the line as stored, in code page 866 and with its CR LF. HeadlessOutOfKeys passes
  // through if the script ends before Enter.
  std::string TypedLine() {
    ReadConsoleLine();
    return std::string(reinterpret_cast<const char*>(InputText), InputLength);
  }
};

TEST_F(LineEditorTest, EnterHandsOverTheLineWithALineEnd) {
  SetWindow(3, 2, 67, 24);
  HeadlessType("12,5\r");
  EXPECT_EQ(TypedLine(), "12,5\r\n");
  EXPECT_EQ(ScreenText(3, 2, 8, 2), "12,5  ");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(LineEditorTest, BackspaceAndEscapeEraseAndOtherKeysAreIgnored) {
  SetWindow(3, 2, 67, 24);
  CurrentAttr = 0x0B;
  // Arrows, F5, Tab, Ctrl-A and a lone Esc that clears "abc".
  HeadlessType("ab\x7F\x08x\x1b[A\x1b[15~\t\x01");
  HeadlessType("y");
  HeadlessType("abc");
  // As the script's last byte, this Esc counts as the key by the decoder's timeout; the next read
  // then finds nothing and throws.
  HeadlessType("\x1b");
  EXPECT_THROW(TypedLine(), HeadlessOutOfKeys);
  EXPECT_EQ(ScreenText(3, 2, 8, 2), "      ");
  EXPECT_EQ(CursorX(), 1);
  HeadlessType("Пр\r");
  EXPECT_EQ(TypedLine(), "\x8f\xe0\r\n");
  EXPECT_EQ(ScreenText(3, 2, 5, 2), "Пр ");
}

TEST_F(LineEditorTest, ErasingStopsAtWhatWasTyped) {
  // A prompt before the answer: Backspace on an empty line and Esc after
  // the last character erased leave it standing.
  SetWindow(3, 2, 67, 24);
  WriteText("Prompt: ");
  EndWrite();
  // The literal is split because \x7F followed by "ab" would be read as one longer hex escape.
  HeadlessType(
      "\x7F\x7F"
      "ab\x7F\x7F\x7F");
  HeadlessType("\x1b");
  EXPECT_THROW(TypedLine(), HeadlessOutOfKeys);
  EXPECT_EQ(ScreenText(3, 2, 12, 2), "Prompt:   ");
  EXPECT_EQ(CursorX(), 9);
}

TEST_F(LineEditorTest, EscAndAKeyTypedTogetherAreBothTaken) {
  // 5 begins no escape sequence, so the decoder returns Esc, which erases 12, and holds the 5 for
  // the next read.
  HeadlessType(
      "12\x1b"
      "5\r");
  EXPECT_EQ(TypedLine(), "5\r\n");
}

TEST_F(LineEditorTest, ErasingGoesBackOverWrappedAndScrolledRows) {
  // A window of 3 x 2: "pqrx" wraps onto the second row, and the erases go
  // back up to the first.
  SetWindow(3, 2, 5, 3);
  HeadlessType("pqrx\x7F\x7F");
  EXPECT_THROW(TypedLine(), HeadlessOutOfKeys);
  EXPECT_EQ(ScreenText(3, 2, 5, 3), "pq \n   ");
  EXPECT_EQ(CursorX(), 3);
  EXPECT_EQ(CursorY(), 1);
  // "abcdef" fills both rows and scrolls "abc" away; the erases follow the
  // scrolled characters and stop at the window's top left.
  ClearWindow();
  HeadlessType("abcdef\x7F");
  HeadlessType("\x1b");
  EXPECT_THROW(TypedLine(), HeadlessOutOfKeys);
  EXPECT_EQ(ScreenText(3, 2, 5, 3), "   \n   ");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 1);
}

TEST_F(LineEditorTest, KeepsAtMost126Characters) {
  SetWindow(3, 2, 67, 24);
  // The last 74 digits are refused, so Backspace removes the 126th and leaves 125.
  HeadlessType(std::string(200, '7') + "\x7F" + "\r");
  EXPECT_EQ(TypedLine(), std::string(125, '7') + "\r\n");
  // 126 echoed over two rows of 65, then one erased.
  EXPECT_EQ(ScreenText(3, 3, 67, 3), std::string(60, '7') + std::string(5, ' '));
}

TEST_F(LineEditorTest, PastedLinesAreTakenOneAtATime) {
  // Lines end in CR, LF and CR LF; the decoder drops the LF after a CR, so no empty fourth line
  // appears.
  HeadlessType("10\r0.5\n100\r\n");
  EXPECT_EQ(TypedLine(), "10\r\n");
  EXPECT_EQ(TypedLine(), "0.5\r\n");
  EXPECT_EQ(TypedLine(), "100\r\n");
  EXPECT_THROW(TypedLine(), HeadlessOutOfKeys);
}

TEST_F(LineEditorTest, BreakAtAKeyReadWritesCaretCAndEndsWith255) {
  SetWindow(3, 2, 67, 24);
  HeadlessType("12");
  HeadlessBreakAtScriptEnd();
  // With no Enter in the script, the read after "12" gets the break, and HeadlessRun turns the
  // exit into its code.
  EXPECT_EQ(HeadlessRun([this] { TypedLine(); }), 255);
  EXPECT_EQ(ScreenText(3, 2, 6, 3), "12^C\n    ");
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 2);
}

TEST_F(ConsoleTest, BreakIsActedOnAtTheEndOfAWrite) {
  HeadlessPressBreak();
  WriteText("ok");
  // The break was pending before the text, yet "ok" and its line end come out first, which puts ^C
  // on row 2.
  EXPECT_EQ(HeadlessRun(EndLine), 255);
  EXPECT_EQ(ScreenText(1, 1, 4, 3), "ok  \n^C  \n    ");
}

}  // namespace
