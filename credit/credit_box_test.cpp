/*
 * Checks the unscrambling against an independently written scrambler, then the drawn box cell by
 * cell on the headless screen. The plain credit text is never spelled out here: it is derived at
 * run time by unscrambling the stored one, so that the search of the running program's own file
 * for the plain text cannot find a copy that the test itself put there. The drawing test takes its
 * expected rows from that same derived text, and therefore relies on the unscrambling tests for
 * its correctness.
 */
#include "credit/credit_box.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "screen/console.h"
#include "screen/headless/headless.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The path of this program's own file.
std::string OwnProgramFile() {
#ifdef _WIN32
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  // A result as long as the buffer means the path was cut; the empty path returned then fails the
  // caller's check that the file opened.
  return std::string(path, length < sizeof path ? length : 0);
#else
  return "/proc/self/exe";
#endif
}

// 4 * 0x5A is 360, which the cast reduces modulo 256 to 0x68.
constexpr uint8_t BackKey = static_cast<uint8_t>(4 * ScrambleKey);

// Takes at most 255 bytes: a longer string would overrun text, and its length would wrap.
ShortString ShortOf(const std::string& bytes) {
  ShortString s{};
  s.length = static_cast<uint8_t>(bytes.size());
  for (size_t i = 0; i < bytes.size(); ++i) s.text[i] = static_cast<uint8_t>(bytes[i]);
  return s;
}

// The stored form, built straight from its definition: the characters
// alternate from the back and the front of the plain text.
std::string Scramble(const std::string& plain) {
  std::string stored;
  size_t back = plain.size(), front = 0;
  while (stored.size() < plain.size()) {
    stored += static_cast<char>(plain[--back] ^ BackKey);
    // With an odd length the back index takes the middle character last, and this check keeps the
    // front from taking it again: "abc" is stored in the order c, a, b.
    if (stored.size() < plain.size()) stored += static_cast<char>(plain[front++] ^ ScrambleKey);
  }
  return stored;
}

std::string PlainOf(const ShortString& stored) {
  ShortString plain;
  Unscramble(plain, stored);
  return std::string(ViewOf(plain));
}

TEST(UnscrambleTest, OneCharacterTakesTheBackKey) {
  for (int ch : {0x00, 0x41, 0xA9, 0xFF}) {
    ShortString plain{};
    Unscramble(plain, ShortOf(std::string(1, static_cast<char>(ch))));
    EXPECT_EQ(plain.length, 1);
    EXPECT_EQ(plain.text[0], ch ^ BackKey) << "character " << ch;
  }
}

TEST(UnscrambleTest, OddLengthEndsWithTheMiddleCharacter) {
  const std::string stored = {static_cast<char>('c' ^ BackKey),
                              static_cast<char>('a' ^ ScrambleKey),
                              static_cast<char>('b' ^ BackKey)};
  EXPECT_EQ(PlainOf(ShortOf(stored)), "abc");
}

TEST(UnscrambleTest, GivesBackThePlainTextForEveryLength) {
  for (int length = 0; length <= 255; ++length) {
    std::string plain;
    // As 37 is odd, i * 37 gives a different byte for each i below 256, so no two characters of a
    // text are equal and a misplaced one shows.
    for (int i = 0; i < length; ++i) plain += static_cast<char>((i * 37 + length * 11 + 1) & 0xFF);
    ShortString plainOut;
    // A stale length shows that Unscramble sets it itself, for an empty source too.
    plainOut.length = 99;
    Unscramble(plainOut, ShortOf(Scramble(plain)));
    ASSERT_EQ(plainOut.length, length);
    ASSERT_EQ(std::string(ViewOf(plainOut)), plain) << "length " << length;
  }
}

bool IsPrintableCp866(uint8_t ch) {
  // The gap from 0xB0 to 0xDF holds code page 866's shading, block and line-drawing characters.
  return (ch >= 0x20 && ch < 0x7F) || (ch >= 0x80 && ch <= 0xAF) || (ch >= 0xE0 && ch <= 0xF1);
}

TEST(CreditTextTest, IsTwentySixPrintableCharactersHeldOnlyScrambled) {
  std::string plain = PlainOf(CreditText);
  ASSERT_EQ(plain.size(), 26u);
  bool cyrillic = false;
  for (char ch : plain) {
    auto code = static_cast<uint8_t>(ch);
    EXPECT_TRUE(IsPrintableCp866(code)) << "code " << int{code};
    cyrillic = cyrillic || code >= 0x80;
  }
  EXPECT_TRUE(cyrillic);

  // This program's own file holds the credit box code and its stored text,
  // but not the plain text, in code page 866 or in UTF-8.
  std::ifstream file(OwnProgramFile(), std::ios::binary);
  ASSERT_TRUE(file);
  std::string image{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Finding the stored form proves that the search works on this image; without it the two
  // absences below could hold for the wrong file.
  ASSERT_NE(image.find(std::string(ViewOf(CreditText))), std::string::npos);
  EXPECT_EQ(image.find(plain), std::string::npos);
  EXPECT_EQ(image.find(Utf8FromCp866(plain)), std::string::npos);
}

class CreditBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessStart();
    for (int i = 0; i < ScreenBytes; i += 2) {
      // Even bytes hold characters and odd ones attributes.
      VideoMemory[i] = 0xB0;  // ░
      VideoMemory[i + 1] = BackdropAttr;
    }
  }

  static constexpr uint8_t BackdropAttr = 0x1E;
};

TEST_F(CreditBoxTest, BoxAtTheCursorWithItsTextAndShadow) {
  struct Case {
    int x1, y1, x2, y2;  // the window in force
    int x, y;            // the cursor in it
  };
  // The cursor at screen column 68, row 19 in both.
  const Case cases[] = {{1, 1, 80, 25, 68, 19}, {60, 10, 80, 25, 9, 10}};
  const std::string plain = PlainOf(CreditText);
  const std::string blankRow(9, ' ');
  for (const Case& c : cases) {
    // The fixture runs this once per test, so the second case needs the backdrop laid again over
    // the first case's box.
    SetUp();
    SetWindow(c.x1, c.y1, c.x2, c.y2);
    // The cursor counts from the window's corner: 60 + 9 - 1 = 68 and 10 + 10 - 1 = 19.
    MoveCursor(c.x, c.y);
    ShowCreditBox();
    EXPECT_EQ(ScreenText(68, 19, 76, 23), blankRow + "\n" + Utf8FromCp866(plain.substr(0, 9)) +
                                              "\n" + Utf8FromCp866(plain.substr(9, 9)) + "\n" +
                                              Utf8FromCp866(plain.substr(18, 8)) + " \n" +
                                              blankRow);
    // The picture starts at column 66, row 18, so the shadow covers columns 77 and 78 from row 20
    // and columns 70 to 78 of row 24.
    EXPECT_EQ(ScreenAttrs(66, 18, 80, 25, {{BackdropAttr, '.'}, {0x70, 'w'}, {0x04, 'r'}}),
              "...............\n"
              "..wwwwwwwww....\n"
              "..wwwwwwwwwrr..\n"
              "..wwwwwwwwwrr..\n"
              "..wwwwwwwwwrr..\n"
              "..wwwwwwwwwrr..\n"
              "....rrrrrrrrr..\n"
              "...............");
    // Outside the box every character stays, the shadow's included, and
    // outside the pictured cells every attribute.
    for (int row = 1; row <= 25; ++row)
      for (int column = 1; column <= 80; ++column) {
        bool inBox = column >= 68 && column <= 76 && row >= 19 && row <= 23;
        bool pictured = column >= 66 && row >= 18;
        if (!inBox) {
          ASSERT_EQ(CharAt(column, row), 0xB0) << column << ", " << row;
        }
        if (!pictured) {
          ASSERT_EQ(AttrAt(column, row), BackdropAttr) << column << ", " << row;
        }
      }
    EXPECT_EQ(WindowTopLeft, 0x0000);
    // Row in the high byte and column in the low, both from 0: 24 and 79.
    EXPECT_EQ(WindowBottomRight, 0x184F);
    // The last text row's 8 characters fill columns 68 to 75, leaving the cursor just after them.
    EXPECT_EQ(CursorX(), 76);
    EXPECT_EQ(CursorY(), 22);
  }
}

}  // namespace
