/*
 * Plays the opening on the headless screen and checks the result in three ways. The finished
 * screen is compared as two pictures, one of attributes and one of glyphs, after the parts that
 * vary with the seed have been mapped to fixed symbols. Frames recorded at the pauses show the
 * emblem being pushed out by the working area. A run of the whole program up to its first read of
 * a key checks the lengths of the pauses and the state of the cursor. The seed has to be set
 * before the opening is drawn, since the pattern and colours follow from it.
 */
#include "calculator/opening.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "calculator/program.h"
#include "credit/credit_box.h"
#include "effects/random.h"
#include "screen/console.h"
#include "screen/cp866.h"
#include "screen/headless/headless.h"

namespace {

// The opening's screen by attribute: b the backdrop, t the title, h the exit
// hint, p the example panel, . the black working area, g the credit box and
// r its shadow.
const char* const OpeningAttrs =
    "bbbbbbttttttttttttttttttttttttttttttttttttttttttttttttttttttttbbbbbbbbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bpppppppbbbb\n"
    "b...................................................................bppppppppppp\n"
    "b...................................................................bppppppppppb\n"
    "b...................................................................bppppppppppb\n"
    "b...................................................................bppppppppppb\n"
    "b...................................................................bpppppppbbbb\n"
    "b...................................................................bppppppppppb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b...................................................................bbbbbbbbbbbb\n"
    "b..................................................................gggggggggbbbb\n"
    "b..................................................................gggggggggrrbb\n"
    "b..................................................................gggggggggrrbb\n"
    "b..................................................................gggggggggrrbb\n"
    "b..................................................................gggggggggrrbb\n"
    "b...................................................................brrrrrrrrrbb\n"
    "bbbbbhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhhbbbbbbbbbbbbbbbb";

// The same screen by glyph: · the backdrop's pattern character, c the credit
// text (checked apart).
const char* const OpeningText =
    "······ ВЫЧИСЛЕНИЕ РЕЗУЛЬТАТОВ МНОГОКРАТНОЙ НАКРУТКИ ПРОЦЕНТОВ ··················\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ·Пример:····\n"
    "·                                                                   ·С 10 рублей\n"
    "·                                                                   ·при ставке·\n"
    "·                                                                   ·0.5% в год·\n"
    "·                                                                   ·за 100 лет·\n"
    "·                                                                   ·получим····\n"
    "·                                                                   ·16.47 руб.·\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                   ············\n"
    "·                                                                           ····\n"
    "·                                                                  ccccccccc····\n"
    "·                                                                  ccccccccc····\n"
    "·                                                                  cccccccc ····\n"
    "·                                                                           ····\n"
    "·                                                                   ············\n"
    "····· Для выхода из программы задайте нулевую исходную величину ················";

// Turns the live screen into strings that can be compared with the two constants above. The
// helpers read whatever the last OpenScreen left, so Open must run first.
class OpeningTest : public ::testing::Test {
 protected:
  // The seed is assigned after the headless start and before drawing, so nothing in the start can
  // replace it.
  void Open(uint32_t seed) {
    HeadlessStart();
    RandomSeed = seed;
    OpenScreen();
  }

  // The screen as OpeningAttrs draws it, with the random attributes read
  // from a cell of each piece.
  static std::string AttrPicture() {
    // The sampled cells are the first of their pieces: the title has 56 characters in a 67-column
    // window, which leaves 5 blank columns on its left, so it starts at screen column 7. The
    // letters are unambiguous only if all seven attributes differ, which the caller has to check.
    return ScreenAttrs(1, 1, 80, 25,
                       {{AttrAt(1, 1), 'b'},
                        {0x07, '.'},
                        {0x70, 'g'},
                        {0x04, 'r'},
                        {AttrAt(7, 1), 't'},
                        {AttrAt(6, 25), 'h'},
                        {AttrAt(70, 8), 'p'}});
  }

  // The screen as OpeningText draws it.
  static std::string TextPicture() {
    // The top left corner lies outside every piece of the opening, so it shows the bare backdrop.
    std::string backdrop = Utf8FromCp866(std::string(1, static_cast<char>(CharAt(1, 1))));
    std::string text = ScreenText(1, 1, 80, 25);
    // Every occurrence is replaced, wherever it stands, so a pattern that also occurs in the texts
    // would spoil them; the test skips such seeds. The replacement is by the length in bytes, as
    // one character may take several in UTF-8.
    for (size_t at; (at = text.find(backdrop)) != std::string::npos;)
      text.replace(at, backdrop.size(), "·");
    std::vector<std::string> rows;
    // The last row has no newline after it; end then becomes the text's size, and the next start
    // passes it and ends the loop.
    for (size_t start = 0, end; start <= text.size(); start = end + 1) {
      end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(start, end - start));
    }
    // Rows 20 to 22 of the box hold the credit text, 9, 9 and 8 cells.
    std::string credit = ScreenText(68, 20, 76, 21) + "\n" + ScreenText(68, 22, 75, 22);
    for (int row = 20; row <= 22; ++row) {
      std::string box = ScreenText(68, row, 76, row);
      // The box is found by its contents, because with Cyrillic in UTF-8 a column number is not a
      // byte offset.
      size_t at = rows[row - 1].find(box);
      rows[row - 1].replace(at, box.size(), row < 22 ? "ccccccccc" : "cccccccc ");
    }
    // Newlines go between rows only, as in OpeningText, which has none at its end.
    std::string picture;
    for (const std::string& row : rows) picture += (picture.empty() ? "" : "\n") + row;
    return picture;
  }

  // The credit text as the box shows it, in UTF-8.
  static std::string CreditShown() {
    // The three rows are joined without separators, 9 + 9 + 8 = 26 cells, to match the unscrambled
    // text as one run.
    return ScreenText(68, 20, 76, 20) + ScreenText(68, 21, 76, 21) + ScreenText(68, 22, 75, 22);
  }
};

// Takes six seeds whose pictures can be read, checks the same layout for each, then checks that
// the random choices differed among them.
TEST_F(OpeningTest, TheLayoutHoldsForEverySeedWhileThePatternAndColoursVary) {
  std::set<uint8_t> patterns, backdrops, titles;
  // The seeds tried are bounded, so that a fault in the layout fails the
  // test instead of looping for ever; enough of them can be told apart.
  int seeds = 0;
  int tried = 0;
  // A skipped seed still counts as tried, because the increment runs on continue too; the last
  // seed possible is 1 + 59 * 7919 = 467222.
  for (uint32_t seed = 1; seeds < 6 && tried < 60; seed += 7919, ++tried) {
    Open(seed);
    uint8_t pattern = CharAt(1, 1);
    std::set<uint8_t> attrs = {AttrAt(1, 1), 0x07,          0x70,         0x04,
                               AttrAt(7, 1), AttrAt(6, 25), AttrAt(70, 8)};
    // A seed whose colours coincide, or whose pattern is a character of the
    // texts, cannot be told apart in the pictures.
    if (attrs.size() < 7 || pattern == ':' || pattern == '.' || pattern == '%') continue;
    ++seeds;
    patterns.insert(pattern);
    backdrops.insert(AttrAt(1, 1));
    titles.insert(AttrAt(7, 1));
    EXPECT_EQ(AttrPicture(), OpeningAttrs) << "seed " << seed;
    EXPECT_EQ(TextPicture(), OpeningText) << "seed " << seed;
    ShortString plain;
    // The expected text is derived from the program's own constant, so the test holds no second
    // copy of it.
    Unscramble(plain, CreditText);
    EXPECT_EQ(CreditShown(), Utf8FromCp866(ViewOf(plain))) << "seed " << seed;
    // OpenScreen hides the cursor first and leaves it hidden for the dialogue to show.
    EXPECT_EQ(CursorShape, 0x2000);
  }
  // Fails when sixty tries gave fewer than six readable seeds, so the loop cannot pass by skipping
  // everything.
  EXPECT_EQ(seeds, 6);
  EXPECT_GT(patterns.size(), 1u);
  EXPECT_GT(backdrops.size(), 1u);
  EXPECT_GT(titles.size(), 1u);
}

TEST_F(OpeningTest, TheEmblemStandsBeforeTheWorkingAreaOpensAndIsGoneAfter) {
  HeadlessStart();
  RandomSeed = 99;
  // Recording has to be on before OpenScreen, which is why Open is not used here.
  HeadlessRecordFrames(true);
  OpenScreen();
  const auto& frames = HeadlessFrames();
  // Counts block characters in columns 21 to 60 of rows 3 to 21, a region wholly inside the
  // working area.
  auto blocks = [](const HeadlessFrame& frame) {
    int count = 0;
    for (int cell = 0; cell < 2000; ++cell) {
      // Each cell takes two bytes, the character first, so 2000 cells cover 80 columns by 25 rows.
      uint8_t ch = frame.cells[cell * 2];
      int column = cell % 80 + 1, row = cell / 80 + 1;
      if ((ch == 0xDB || ch == 0xDC || ch == 0xDF) && column >= 21 && column <= 60 && row >= 3 &&
          row <= 21)
        ++count;
    }
    return count;
  };
  // Two pauses, 23 insertions and the pause after them make 26 frames. The assertion stops the
  // test before frames[25] could be read out of range.
  ASSERT_GE(frames.size(), 26u);
  // With this character as the pattern, backdrop cells would be counted as blocks too.
  ASSERT_NE(frames[0].cells[0], 0xDC) << "a backdrop of blocks hides the emblem";
  // The emblem's pause, the pause after it, and the first insertion's pause.
  EXPECT_GE(blocks(frames[0]), 219);
  // OpenWorkingArea pauses before it inserts, so in this frame no row has moved yet.
  EXPECT_GE(blocks(frames[2]), 219);
  // The pause after the 23rd insertion: the area is black.
  EXPECT_EQ(blocks(frames[25]), 0);
  // Ten insertions are done by now: what stood on row 12 is on row 22, below the rows counted.
  EXPECT_LT(blocks(frames[12]), 219);
}

TEST_F(OpeningTest, PausesFromStartToTheFirstPrompt) {
  HeadlessReset();
  PrepareRun();
  RandomSeed = 7;
  // No keys are queued, so the program runs through the opening and is stopped by the exception
  // when it first asks for one.
  EXPECT_THROW(PlayProgram(), HeadlessOutOfKeys);
  std::vector<unsigned> expected = {256, 256};
  // One pause for each row of the working area, 2 to 24.
  expected.insert(expected.end(), 23, 32);
  expected.insert(expected.end(), {256, 256, 256, 256, 256});
  EXPECT_EQ(HeadlessPauses(), expected);
  unsigned total = 0;
  for (unsigned ms : HeadlessPauses()) total += ms;
  // 7 * 256 + 23 * 32 = 1792 + 736 = 2528.
  EXPECT_EQ(total, 2528u);
  // The first prompt in the input window, the cursor shown after it.
  EXPECT_EQ(ScreenText(3, 2, 21, 2), Utf8FromCp866(Cp866("Исходная величина: ")));
  // Cursor positions are relative to the window: the prompt fills 19 cells from screen column 3,
  // so the cursor waits in the window's column 20, screen column 22.
  EXPECT_EQ(CursorX(), 20);
  EXPECT_EQ(CursorY(), 1);
  EXPECT_EQ(CursorShape, 0x0607);
}

}  // namespace
