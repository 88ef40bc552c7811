#include "calculator/batch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>

#include "calculator/test_streams.h"
#include "messages/language.h"

namespace {

// The messages in one language while it lives, the one before restored.
struct InLanguage {
  Language saved = MessageLanguage;
  explicit InLanguage(Language language) { MessageLanguage = language; }
  ~InLanguage() { MessageLanguage = saved; }
};

struct BatchRun {
  int code;
  std::string out, err;
};

// Runs the batch mode on input; what it wrote to each stream.
BatchRun RunOn(const std::string& input) {
  FILE* in = StreamToRead(input);
  FILE* outStream = StreamToWrite();
  FILE* errStream = StreamToWrite();
  EXPECT_TRUE(in && outStream && errStream);
  BatchRun run;
  run.code = RunBatch(in, outStream, errStream);
  std::fclose(in);
  run.out = TextWritten(outStream);
  run.err = TextWritten(errStream);
  return run;
}

TEST(BatchTest, ResultsAndExits) {
  const InLanguage russian(Language::Russian);
  struct Case {
    const char* input;
    const char* out;
    int code;
    const char* err;  // a part of what goes to standard error
  };
  const Case cases[] = {
      {"10 0.5 100\n0\n", "16.47\n", 0, ""},
      {"10\n\n  0.5\t\r\n100\n", "16.47\n", 0, ""},  // the end of input before an amount
      {"", "", 0, ""},
      {"0 abc", "", 0, ""},       // a zero amount ends before anything after it
      {".\n1 1 1\n", "", 0, ""},  // so does a bare point
      {"5 3 -7 2.675 1 0 -0.004 1 0 1 -100 1", "5.00\n2.68\n-0.00\n0.00\n", 0, ""},
      {"1e40 0 $10", "1.00000000000000000E+0040\n", 0, ""},
      {"2 100 $a", "2048.00\n", 0, ""},
      {"1 2 3\nabc 1 1\n", "1.06\n", 1, "строка 2: abc: неверный формат"},
      {"1\n2\n12abc\n", "", 1, "строка 3: 12abc:"},
      {"1 1 1\r\nx\r\n", "1.01\n", 1, "строка 2: x: неверный формат"},  // CR LF is one line end
      {"1 1 1.5", "", 1, "строка 1: 1.5:"},
      {"1 1,5 1", "", 1, "строка 1: 1,5:"},
      // A control sequence in a rejected token is not passed on.
      {"5 \xc2\x9b"
       "31mX\x7f 1",
       "", 1, "строка 1: ?31mX?: неверный формат"},
      {"10 0.5", "", 1, "нет числа начислений"},
      {"10\n", "", 1, "нет процентной ставки"},
      {"1 1 1\n1E300 1E300 100\n5 5 5\n", "1.01\n", 205, "Runtime error 205 at 0000:0010.\n"},
      // One byte-order mark at the very start is skipped, and is no line.
      {"\xef\xbb\xbf"
       "10 0.5 100\r\n0\r\n",
       "16.47\n", 0, ""},
      {"\xef\xbb\xbf", "", 0, ""},
      {"\xef\xbb\xbf\n1 1 1\nx\n", "1.01\n", 1, "строка 3: x:"},
      // A second mark, one later and a part of one are no marks.
      {"\xef\xbb\xbf\xef\xbb\xbf"
       "10 0.5 100\n",
       "", 1, "строка 1: "},
      {"\n\xef\xbb\xbf"
       "10 0.5 100\n",
       "", 1, "строка 2: "},
      {"10 \xef\xbb\xbf"
       "0.5 100\n",
       "", 1, "строка 1: "},
      {"\xef\xbb"
       "10 0.5 100\n",
       "", 1, "строка 1: ??10: неверный"},
      {"\xef"
       "10 0.5 100\n",
       "", 1, "строка 1: ?10: неверный"},
      {"\xef\xbb", "", 1, "строка 1: ??: неверный"},
  };
  for (const Case& c : cases) {
    const BatchRun run = RunOn(c.input);
    EXPECT_EQ(run.code, c.code) << c.input;
    EXPECT_EQ(run.out, c.out) << c.input;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << c.input << ": " << run.err;
    // Nothing on standard error for a good run; one whole line otherwise.
    EXPECT_EQ(run.err.empty(), c.code == 0) << c.input;
    if (!run.err.empty()) {
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.input;
    }
  }
}

TEST(BatchTest, AnOverLongTokenIsCutAndItsRestDropped) {
  // The amount and the rate are cut at 64 characters, the count at 32, as
  // the dialogue cuts them; the rest of the token goes with the cut, as the
  // dialogue drops the rest of the line, and the next answer follows it.
  struct Case {
    std::string input;
    const char* out;
  };
  const Case cases[] = {
      {std::string(64, '1') + "000005 5 1\n0\n", "1.16666666666666667E+0063\n"},
      {"10 0.5" + std::string(61, '0') + "9999 100\n0\n", "16.47\n"},
      {"1 5 000000000000000000000000000000010\n10 0.5 100\n20 1 12\n0\n", "1.05\n16.47\n22.54\n"},
  };
  for (const Case& c : cases) {
    const BatchRun run = RunOn(c.input);
    EXPECT_EQ(run.code, 0) << c.input << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.input;
  }
}

TEST(BatchTest, AMessageNamesTheLineOfTheLastTokenRead) {
  const InLanguage russian(Language::Russian);
  // A line ends at LF, at CR LF and at a lone CR.
  struct Case {
    const char* input;
    const char* err;
  };
  const Case cases[] = {
      {"10\n", "accrue: строка 1: ввод кончился, нет процентной ставки\n"},
      {"10 0.5\n\n\n", "accrue: строка 1: ввод кончился, нет числа начислений\n"},
      {"1 1 1\r2\r2 x\r", "accrue: строка 3: x: неверный формат вводимого числа\n"},
      {"1 1 1\r\r10\r\r", "accrue: строка 3: ввод кончился, нет процентной ставки\n"},
      {"1\r\n1\n\r1\r\rx", "accrue: строка 6: x: неверный формат вводимого числа\n"},
  };
  for (const Case& c : cases) {
    const BatchRun run = RunOn(c.input);
    EXPECT_EQ(run.code, 1) << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
  }
}

TEST(BatchTest, ARejectedTokenIsShownWithoutControlsOrBrokenCharacters) {
  const InLanguage russian(Language::Russian);
  struct Case {
    std::string input;
    std::string err;
  };
  const Case cases[] = {
      {"ab\x9b"
       "41mcd\n",
       "accrue: строка 1: ab?41mcd: неверный формат вводимого числа\n"},
      {"5 \xe2\x80\xae"
       "1 1\n",
       "accrue: строка 1: ?1: неверный формат вводимого числа\n"},
      // The cut at 64 bytes falls within a two-byte letter.
      {"5 " + std::string(63, '1') + "ж 1\n",
       "accrue: строка 1: " + std::string(63, '1') + "?: неверный формат вводимого числа\n"},
  };
  for (const Case& c : cases) {
    const BatchRun run = RunOn(c.input);
    EXPECT_EQ(run.code, 1) << c.input;
    EXPECT_EQ(run.err, c.err) << c.input;
  }
}

TEST(BatchTest, EachMessageIsInTheMessageLanguage) {
  struct {
    Language language;
    const char* input;
    const char* err;
  } const cases[] = {
      {Language::English, "1 2 3\nabc 1 1\n", "accrue: line 2: abc: invalid number format\n"},
      {Language::Russian, "1 2 3\nabc 1 1\n",
       "accrue: строка 2: abc: неверный формат вводимого числа\n"},
      {Language::English, "10\n", "accrue: line 1: the input ended without the rate\n"},
      {Language::Russian, "10\n", "accrue: строка 1: ввод кончился, нет процентной ставки\n"},
      {Language::English, "10 0.5", "accrue: line 1: the input ended without the count\n"},
      {Language::Russian, "10 0.5", "accrue: строка 1: ввод кончился, нет числа начислений\n"},
      // The run-time error is the same in either.
      {Language::English, "1E300 1E300 100", "Runtime error 205 at 0000:0010.\n"},
      {Language::Russian, "1E300 1E300 100", "Runtime error 205 at 0000:0010.\n"},
  };
  for (const auto& c : cases) {
    const InLanguage language(c.language);
    EXPECT_EQ(RunOn(c.input).err, c.err);
  }
}

TEST(BatchTest, InputThatCannotBeReadFails) {
  for (const auto& [language, message] :
       {std::pair{Language::Russian, "accrue: не удалось прочитать ответы\n"},
        std::pair{Language::English, "accrue: could not read the answers\n"}}) {
    const InLanguage chosen(language);
    FILE* in = StreamFailingToRead(testing::TempDir());
    FILE* errStream = StreamToWrite();
    ASSERT_TRUE(in && errStream);
    EXPECT_EQ(RunBatch(in, stdout, errStream), 1);
    std::fclose(in);
    EXPECT_EQ(TextWritten(errStream), message);
  }
}

TEST(BatchTest, OutputThatCannotBeWrittenFails) {
  const InLanguage english(Language::English);
  // An overflow with its results unwritten fails as the unwritten results.
  for (const char* input : {"10 0.5 100\n0\n", "1 1 1\n1E300 1E300 100\n"}) {
    FILE* in = StreamToRead(input);
    FILE* full = StreamFailingToWrite(testing::TempDir());
    FILE* errStream = StreamToWrite();
    ASSERT_TRUE(in && full && errStream);
    EXPECT_EQ(RunBatch(in, full, errStream), 1) << input;
    std::fclose(in);
    std::fclose(full);
    EXPECT_EQ(TextWritten(errStream), "accrue: could not write the results\n") << input;
  }
}

}  // namespace
