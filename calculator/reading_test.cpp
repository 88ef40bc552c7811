#include "calculator/reading.h"

#include <gtest/gtest.h>

#include <string>

#include "number/numbers.h"
#include "number/test_values.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

class ReadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessStart();
    InputStatus = 0;
  }
};

TEST_F(ReadingTest, ALongAmountIsCutAt64AndTheRestOfTheLineDiscarded) {
  HeadlessType(std::string(70, '1') + "\r");
  Number value = NumberOf(0);
  ReadExtended(value);
  FinishInputLine();
  EXPECT_EQ(TakeInputStatus(), 0);
  Number expected = NumberOf(0);
  ASSERT_TRUE(ConvertExtended(std::string(64, '1'), expected));
  EXPECT_EQ(BitsOf(value), BitsOf(expected));
  // FinishInputLine dropped the six digits left over, so this read asks for a new line and finds
  // no keys typed.
  EXPECT_THROW(ReadExtended(value), HeadlessOutOfKeys);
}

TEST_F(ReadingTest, ALongCountIsCutAt32AndItsRestReadNext) {
  HeadlessType(std::string(40, '1') + "\r");
  int32_t count = 0;
  ReadCount(count);  // 32 digits: out of range
  // Does nothing while the error is pending, so the other 8 of the 40 digits stay for the next
  // read.
  FinishInputLine();
  EXPECT_EQ(TakeInputStatus(), InvalidNumericFormat);
  ReadCount(count);
  FinishInputLine();
  EXPECT_EQ(TakeInputStatus(), 0);
  EXPECT_EQ(count, 11111111);
}

TEST_F(ReadingTest, APendingErrorStopsFurtherReads) {
  HeadlessType("x 5\r");
  Number value = NumberOf(3);
  ReadExtended(value);
  ReadExtended(value);
  FinishInputLine();
  EXPECT_EQ(TakeInputStatus(), InvalidNumericFormat);
  EXPECT_EQ(InputPos, 1);  // only the bad token was consumed
  ReadExtended(value);
  EXPECT_EQ(TakeInputStatus(), 0);
  EXPECT_EQ(BitsOf(value), BitsOf(NumberOf(5)));
}

TEST_F(ReadingTest, EveryCodeOf32AndLessBeforeATokenIsSkippedAcrossLines) {
  // A line holding control codes, as a line handed over might; then the
  // token on the next line.
  const uint8_t line[] = {0x01, 0x09, 0x00, 0x20, 0x1F, 13, 10};
  for (size_t i = 0; i < sizeof line; ++i) InputText[i] = line[i];
  // With InputPos below InputLength the seven codes are skipped first, and only then is the typed
  // line fetched.
  InputLength = sizeof line;
  InputPos = 0;
  HeadlessType("  7\r");
  int32_t count = 0;
  ReadCount(count);
  EXPECT_EQ(TakeInputStatus(), 0);
  EXPECT_EQ(count, 7);
}

TEST_F(ReadingTest, CodeThirtyThreeBelongsToTheToken) {
  // "!" is the lowest code above 32: it starts the token, which is then no
  // number, rather than being skipped before the 7.
  HeadlessType("!7\r");
  int32_t count = 0;
  ReadCount(count);
  FinishInputLine();
  EXPECT_EQ(TakeInputStatus(), InvalidNumericFormat);
}

}  // namespace
