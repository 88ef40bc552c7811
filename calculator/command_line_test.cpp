#include "calculator/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "calculator/test_streams.h"
#include "messages/language.h"
#include "screen/utf8.h"

namespace {

// Puts the program's name in front as argv[0], so the cases list just what follows it. The vector
// is gone on return, but refused in the result stays good: it points at the caller's string, here
// a literal, not into the vector.
CommandLine ReadArguments(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "accrue");
  return ReadCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

struct ReadCase {
  std::vector<const char*> arguments;
  Request request;
  const char* refused;
  bool unknownOption;
};

// Options are compared whole and with case, so --HELP and --help= are unknown. A known option with
// anything after it is refused for its second argument, even if that is an option itself:
// --version --help refuses --help, with unknownOption false. A lone - and an empty argument are
// extra arguments, since looking like an option takes a dash and something behind it.
const ReadCase ReadCases[] = {
    {{}, Request::RunOnTerminal, nullptr, false},
    {{"--help"}, Request::ShowHelp, nullptr, false},
    {{"--version"}, Request::ShowVersion, nullptr, false},
    {{"--batch"}, Request::RunBatch, nullptr, false},
    {{"--batch", "answers.txt"}, Request::Refuse, "answers.txt", false},
    {{"--verbose"}, Request::Refuse, "--verbose", true},
    {{"-h"}, Request::Refuse, "-h", true},
    {{"--HELP"}, Request::Refuse, "--HELP", true},
    {{"--help="}, Request::Refuse, "--help=", true},
    {{"5"}, Request::Refuse, "5", false},
    {{"-"}, Request::Refuse, "-", false},
    {{""}, Request::Refuse, "", false},
    {{"--help", "now"}, Request::Refuse, "now", false},
    {{"--version", "--help"}, Request::Refuse, "--help", false},
    {{"file", "--help"}, Request::Refuse, "file", false},
};

TEST(CommandLineTest, EachCommandLineIsReadAsItsRequest) {
  for (const ReadCase& c : ReadCases) {
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(" '") + argument + "'";
    SCOPED_TRACE("accrue" + shown);
    const CommandLine line = ReadArguments(c.arguments);
    EXPECT_EQ(line.request, c.request);
    // A std::string must not be built from a null pointer, which refused holds unless the request
    // is Refuse.
    EXPECT_EQ(line.refused ? std::string(line.refused) : "(none)",
              c.refused ? std::string(c.refused) : "(none)");
    EXPECT_EQ(line.unknownOption, c.unknownOption);
  }
}

// What an answer writes to each stream, and its exit code.
struct Answer {
  int code;
  std::string out;
  std::string err;
};

Answer AnswerArguments(std::vector<const char*> arguments) {
  FILE* out = StreamToWrite();
  FILE* err = StreamToWrite();
  EXPECT_TRUE(out && err);
  Answer answer;
  answer.code = AnswerCommandLine(ReadArguments(std::move(arguments)), out, err);
  answer.out = TextWritten(out);
  answer.err = TextWritten(err);
  return answer;
}

// Answers in the language given, MessageLanguage restored after.
Answer AnswerArguments(Language language, std::vector<const char*> arguments) {
  const Language saved = MessageLanguage;
  MessageLanguage = language;
  Answer answer = AnswerArguments(std::move(arguments));
  MessageLanguage = saved;
  return answer;
}

// A Cyrillic letter's first byte in UTF-8.
bool HasCyrillic(const std::string& text) {
  return text.find('\xd0') != std::string::npos || text.find('\xd1') != std::string::npos;
}

// Where the help sends its reader, and the batch mode's examples as they
// can be typed there: a Linux shell, or on Windows cmd and PowerShell.
#ifdef _WIN32
constexpr const char* HelpEnds[] = {"More in README.txt, beside accrue.exe.",
                                    "Подробнее: README.txt рядом с accrue.exe."};
constexpr const char* BatchExamples[] = {"echo 10 0.5 100 0 | accrue --batch",
                                         "\"10 0.5 100 0\" | .\\accrue.exe --batch"};
#else
constexpr const char* HelpEnds[] = {"More in man accrue.", "Подробнее: man accrue."};
constexpr const char* BatchExamples[] = {"printf '10 0.5 100\\n0\\n' | accrue --batch"};
#endif

TEST(CommandLineTest, HelpIsTheUsageInTheMessageLanguage) {
  struct {
    Language language;
    const char* firstLine;
    const char* lastLine;
    bool cyrillic;
  } const cases[] = {
      {Language::English, "Usage: accrue [--batch | --help | --version]", HelpEnds[0], false},
      {Language::Russian, "Использование: accrue [--batch | --help | --version]", HelpEnds[1],
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstLine);
    const Answer answer = AnswerArguments(c.language, {"--help"});
    EXPECT_EQ(answer.code, 0);
    EXPECT_EQ(answer.err, "");
    EXPECT_EQ(answer.out.substr(0, answer.out.find('\n')), c.firstLine);
    const size_t lastLine = answer.out.rfind('\n', answer.out.size() - 2) + 1;
    EXPECT_EQ(answer.out.substr(lastLine), std::string(c.lastLine) + "\n");
    EXPECT_EQ(HasCyrillic(answer.out), c.cyrillic);
    for (const char* example : BatchExamples)
      EXPECT_NE(answer.out.find(example), std::string::npos) << example;
  }
}

TEST(CommandLineTest, VersionIsOneLineOnStandardOutput) {
  const Answer answer = AnswerArguments({"--version"});
  EXPECT_EQ(answer.code, 0);
  EXPECT_EQ(answer.err, "");
  EXPECT_EQ(answer.out.rfind("accrue ", 0), 0u);
  // The first line break is also the last character, hence one line. Empty output would pass here,
  // as both sides would be npos, but it fails the prefix check above.
  EXPECT_EQ(answer.out.find('\n'), answer.out.size() - 1);
}

TEST(CommandLineTest, ARefusalNamesTheArgumentAndPointsToHelp) {
  struct {
    Language language;
    std::vector<const char*> arguments;
    const char* message;
  } const cases[] = {
      {Language::Russian, {"--verbose"}, "accrue: неизвестный параметр «--verbose»\n"},
      {Language::Russian, {"12"}, "accrue: лишний аргумент «12»\n"},
      {Language::Russian, {"--help", "-v"}, "accrue: лишний аргумент «-v»\n"},
      {Language::English, {"--verbose"}, "accrue: unknown option '--verbose'\n"},
      {Language::English, {"12"}, "accrue: extra argument '12'\n"},
      {Language::English, {"--help", "-v"}, "accrue: extra argument '-v'\n"},
      // Control characters, C1 ones in UTF-8 among them, reach no terminal.
      {Language::Russian, {"--\x1b[2J\x07"}, "accrue: неизвестный параметр «--?[2J?»\n"},
      {Language::Russian,
       {"a\xc2\x9b"
        "31mb\x7f"},
       "accrue: лишний аргумент «a?31mb?»\n"},
      // The ends of the C1 range as UTF-8, and the no-break space after it.
      {Language::Russian,
       {"a\xc2\x80"
        "b\xc2\x9f"
        "c\xc2\xa0"
        "d"},
       "accrue: лишний аргумент «a?b?c\xc2\xa0"
       "d»\n"},
      {Language::English, {"--\x1b[2J\x07"}, "accrue: unknown option '--?[2J?'\n"},
      {Language::Russian, {"сумма"}, "accrue: лишний аргумент «сумма»\n"},
      {Language::English, {"сумма"}, "accrue: extra argument 'сумма'\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const Answer answer = AnswerArguments(c.language, c.arguments);
    EXPECT_EQ(answer.code, MisuseExitCode);
    EXPECT_EQ(answer.out, "");
    EXPECT_EQ(answer.err, std::string(c.message) + (c.language == Language::Russian
                                                        ? "Справка: accrue --help\n"
                                                        : "For help: accrue --help\n"));
  }
}

TEST(CommandLineTest, ControlsAndBytesThatAreNotUtf8AreShownAsQuestionMarks) {
  struct {
    std::string text;
    std::string shown;
  } const cases[] = {
      {"ab\x9b"
       "41mcd",
       "ab?41mcd"},  // a raw C1 control
      {"\x80\x9f\xa0\xff", "????"},
      // Every bidirectional control: ALM, LRM, RLM, LRE to RLO, LRI to PDI.
      {"a\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad"
       "\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9z",
       "a????????????z"},
      // Cut short, overlong, a surrogate, past U+10FFFF: each byte.
      {"1\xd0", "1?"},
      {"\xe2\x82x", "??x"},
      {"\xc0\xaf\xe0\x9f\xbf", "?????"},
      {"\xed\xa0\x80", "???"},
      {"\xf4\x90\x80\x80", "????"},
      // Invisible format characters and the separators: ZWSP, ZWJ, the
      // line and paragraph separators, the word joiner, U+206A, the
      // zero-width no-break space, the soft hyphen, a tag.
      {"a\xe2\x80\x8b\xe2\x80\x8d\xe2\x80\xa8\xe2\x80\xa9\xe2\x81\xa0\xe2\x81\xaa\xef\xbb\xbf"
       "\xc2\xad\xf3\xa0\x80\x81z",
       "a?????????z"},
      // What stands around those, shown as it is: their neighbours U+2027,
      // U+2030, U+2065 (unassigned), U+FEFE, U+061B among them.
      {"сумма \xe2\x82\xac \xf0\x9f\x98\x80 "
       "\xe2\x80\xa7\xe2\x80\xb0\xe2\x81\xa5\xef\xbb\xbe\xd8\x9b~",
       "сумма \xe2\x82\xac \xf0\x9f\x98\x80 "
       "\xe2\x80\xa7\xe2\x80\xb0\xe2\x81\xa5\xef\xbb\xbe\xd8\x9b~"},
      {"\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf", "\xed\x9f\xbf\xee\x80\x80\xf4\x8f\xbf\xbf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FILE* to = StreamToWrite();
    ASSERT_NE(to, nullptr);
    WriteWithoutControls(c.text, to);
    EXPECT_EQ(TextWritten(to), c.shown);
  }
}

// Every character that Unicode's own data lists, where the system has it
// (Debian's unicode-data): those of the categories Cc (controls), Cf
// (format characters), Zl and Zp (the line and paragraph separators) are
// shown as '?', every other as it is. Surrogates are no characters in
// UTF-8.
TEST(CommandLineTest, EveryControlFormatCharacterAndSeparatorOfUnicodesDataIsHidden) {
  FILE* data = std::fopen("/usr/share/unicode/UnicodeData.txt", "r");
  if (data == nullptr) GTEST_SKIP() << "no /usr/share/unicode/UnicodeData.txt";
  struct Shown {
    char32_t code;
    std::string shown;
  };
  std::vector<Shown> expected;
  FILE* to = StreamToWrite();
  ASSERT_NE(to, nullptr);
  char line[512];
  while (std::fgets(line, sizeof line, data) != nullptr) {
    char* fields = nullptr;
    const auto code = static_cast<char32_t>(std::strtoul(line, &fields, 16));
    const char* category = std::strchr(std::strchr(fields + 1, ';') + 1, ';');
    const std::string_view kind(category - 2, 2);
    if (kind == "Cs") continue;
    const std::string text(EncodeUtf8(code).view());
    const bool hidden = kind == "Cc" || kind == "Cf" || kind == "Zl" || kind == "Zp";
    expected.push_back({code, hidden ? "?" : text});
    WriteWithoutControls(text, to);
  }
  std::fclose(data);
  const std::string written = TextWritten(to);
  size_t at = 0;
  for (const Shown& character : expected) {
    ASSERT_EQ(written.compare(at, character.shown.size(), character.shown), 0)
        << "U+" << std::hex << std::uppercase << static_cast<uint32_t>(character.code)
        << " shown as " << written.substr(at, 4) << ", not " << character.shown;
    at += character.shown.size();
  }
  EXPECT_EQ(at, written.size());
}

TEST(CommandLineTest, AnAnswerThatCannotBeWrittenFails) {
  FILE* full = StreamFailingToWrite(testing::TempDir());
  ASSERT_NE(full, nullptr);
  // A line this short can sit in the stream's buffer, so the failure may show only at the flush
  // AnswerCommandLine makes before it settles the exit code.
  EXPECT_EQ(AnswerCommandLine(ReadArguments({"--version"}), full, stderr), 1);
  fclose(full);
}

}  // namespace
