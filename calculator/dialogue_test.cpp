#include "calculator/dialogue.h"

#include <gtest/gtest.h>

#include <string>

#include "calculator/accrual.h"
#include "effects/random.h"
#include "number/test_values.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

// The dialogue in its input window (columns 3 to 67, rows 2 to 24), fed with
// typed keys until it ends or waits for more.
class DialogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessStart();
    RandomSeed = 12345;
    SetWindow(3, 2, 67, 24);
    MoveCursor(1, 1);
    ShowCursor();
  }

  // Runs the dialogue on the typed bytes; returns the exit code, or
  // HeadlessWaiting when it waits for another key.
  int Run(const std::string& typed) {
    HeadlessType(typed);
    return HeadlessRun(RunDialogue);
  }

  // The window's rows from the first, trailing blanks dropped.
  static std::string Transcript(int rows) {
    std::string out;
    for (int row = 2; row < 2 + rows; ++row) {
      std::string line = ScreenText(3, row, 67, row);
      line.erase(line.find_last_not_of(' ') + 1);
      out += line + "\n";
    }
    return out;
  }
};

TEST_F(DialogueTest, OnePassAndTheEnd) {
  // Something on the bottom row, as the exit hint stands there.
  ResetWindowToScreen();
  MoveCursor(5, 25);
  WriteCharRun('#', 0x4E, 60);
  SetWindow(3, 2, 67, 24);
  EXPECT_EQ(Run("10\r0.5\r100\r0\r"), 0);
  EXPECT_EQ(Transcript(7),
            "Исходная величина: 10\n"
            "Процентная ставка: 0.5\n"
            "Сколько раз начислить?: 100\n"
            " Итоговая сумма: 16.47\n"
            "\n"
            "Исходная величина: 0\n"
            "\n");
  // The result line in white on blue, its trailing blank included; prompts
  // and echoes in bright colours on black.
  EXPECT_EQ(ScreenAttrs(3, 5, 27, 5, {{0x1F, 'W'}, {0x07, '.'}}), std::string(23, 'W') + "..");
  for (int column = 3; column <= 23; ++column) {
    uint8_t attr = AttrAt(column, 4);
    EXPECT_GE(attr, 10);
    EXPECT_LE(attr, 14);
  }
  // The exit: the bottom row blank in light grey, the cursor at its start.
  EXPECT_EQ(ScreenAttrs(1, 25, 80, 25, {{0x07, '.'}}), std::string(80, '.'));
  EXPECT_EQ(ScreenText(1, 25, 80, 25), std::string(80, ' '));
  EXPECT_EQ(WindowBottomRight, 0x184F);
  EXPECT_EQ(CursorX(), 1);
  EXPECT_EQ(CursorY(), 25);
  EXPECT_EQ(CursorShape, 0x0607);
}

TEST_F(DialogueTest, ThePromptAndTheEchoTakeTwoSuccessiveColours) {
  // This seed's first two bright colours differ, so the echo's colour shows
  // that it was drawn afresh after the prompt's.
  const uint32_t seed = 2;
  RandomSeed = seed;
  const uint8_t promptAttr = static_cast<uint8_t>(RandomBelow(5) + 10);
  const uint8_t echoAttr = static_cast<uint8_t>(RandomBelow(5) + 10);
  ASSERT_NE(promptAttr, echoAttr);
  RandomSeed = seed;
  EXPECT_EQ(Run("12"), HeadlessWaiting);
  EXPECT_EQ(AttrAt(3, 2), promptAttr);
  EXPECT_EQ(AttrAt(21, 2), promptAttr);  // the prompt's trailing blank
  EXPECT_EQ(AttrAt(22, 2), echoAttr);
  EXPECT_EQ(AttrAt(23, 2), echoAttr);
}

TEST_F(DialogueTest, ABadTokenRepeatsItsQuestionAndTheRestOfTheLineIsKept) {
  EXPECT_EQ(Run("abc\rabc 5\r7\rx 2\r"), HeadlessWaiting);
  EXPECT_EQ(Transcript(7),
            "Исходная величина: abc\n"
            "Неверный формат вводимого числа. Попробуйте еще раз:\n"
            "Исходная величина: abc 5\n"
            "Неверный формат вводимого числа. Попробуйте еще раз:\n"
            "Исходная величина: Процентная ставка: 7\n"
            "Сколько раз начислить?: x 2\n"
            "Неверный формат вводимого числа. Попробуйте еще раз:\n");
  // The count's repeated question took the 2 at once.
  EXPECT_EQ(Transcript(10).substr(Transcript(7).size()),
            "Сколько раз начислить?:  Итоговая сумма: 5.72\n"
            "\n"
            "Исходная величина:\n");
}

TEST_F(DialogueTest, EmptyLinesAreSkippedAndOnlyTheFirstTokenCounts) {
  EXPECT_EQ(Run("\r   \r1 2 3\r50\r1\r"), HeadlessWaiting);
  EXPECT_EQ(Transcript(8),
            "Исходная величина:\n"
            "\n"
            "1 2 3\n"
            "Процентная ставка: 50\n"
            "Сколько раз начислить?: 1\n"
            " Итоговая сумма: 1.50\n"
            "\n"
            "Исходная величина:\n");
}

TEST_F(DialogueTest, ZeroAmountsEndAtOnce) {
  for (const char* zero : {"0", "0.0", "-0", "0e7", ".", "1e-4990", "-.0E+$10"}) {
    SetUp();
    EXPECT_EQ(Run(std::string(zero) + "\r"), 0) << zero;
    EXPECT_EQ(Transcript(2), "Исходная величина: " + std::string(zero) + "\n\n") << zero;
  }
}

TEST_F(DialogueTest, ResultLines) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  const Case cases[] = {
      {"10\r0.5\r100\r", " Итоговая сумма: 16.47"},
      {"5\r3\r0\r", " Итоговая сумма: 5.00"},
      {"5\r3\r-7\r", " Итоговая сумма: 5.00"},
      {"5\r3\r$FFFFFFFF\r", " Итоговая сумма: 5.00"},
      {"1\r-100\r1\r", " Итоговая сумма: 0.00"},
      {"2.675\r1\r0\r", " Итоговая сумма: 2.68"},
      {"-0.004\r1\r0\r", " Итоговая сумма: -0.00"},
      {"1e40\r0\r$10\r", " Итоговая сумма:  1.00000000000000000E+0040"},
      {"2\r100\r$a\r", " Итоговая сумма: 2048.00"},
  };
  for (const Case& c : cases) {
    SetUp();
    EXPECT_EQ(Run(c.typed), HeadlessWaiting) << c.typed;
    std::string row = ScreenText(3, 5, 67, 5);
    row.erase(row.find_last_not_of(' ') + 1);
    EXPECT_EQ(row, c.shown) << c.typed;
  }
}

TEST_F(DialogueTest, OverflowEndsWithRuntimeError205) {
  EXPECT_EQ(Run("1E300\r1E300\r100\r"), 205);
  EXPECT_EQ(Transcript(5),
            "Исходная величина: 1E300\n"
            "Процентная ставка: 1E300\n"
            "Сколько раз начислить?: 100\n"
            "Runtime error 205 at 0000:0010.\n"
            "\n");
}

TEST_F(DialogueTest, BreakStopsALongAccrual) {
  HeadlessPressBreak();
  EXPECT_EQ(HeadlessRun([] {
              Accrue(NumberOf(1), FromExtended({uint64_t{1} << 63, 16383 - 100}), 2147483647);
            }),
            255);
  EXPECT_EQ(Transcript(2), "^C\n\n");
}

TEST_F(DialogueTest, AFullWindowScrollsInBlackLines) {
  std::string passes;
  for (int i = 0; i < 6; ++i) passes += "1\r1\r1\r";
  EXPECT_EQ(Run(passes), HeadlessWaiting);
  // Six passes of five rows and a prompt: 31 rows in a window of 23.
  EXPECT_EQ(Transcript(3), " Итоговая сумма: 1.01\n\nИсходная величина: 1\n");
  // Whatever scrolled in has a black background; blue stands only under the
  // result lines, 22 cells each.
  for (int row = 2; row <= 24; ++row) {
    std::string blue;
    for (int column = 3; column <= 67; ++column) {
      uint8_t attr = AttrAt(column, row);
      EXPECT_TRUE(attr == 0x1F || (attr & 0xF0) == 0) << column << ", " << row;
      blue += attr == 0x1F ? 'W' : '.';
    }
    bool result = ScreenText(3, row, 7, row) == " Итог";
    EXPECT_EQ(blue, result ? std::string(22, 'W') + std::string(43, '.') : std::string(65, '.'))
        << "row " << row;
  }
}

}  // namespace
