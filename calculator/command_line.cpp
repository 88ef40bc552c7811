#include "calculator/command_line.h"

#include <cstring>
#include <string>
#include <string_view>

#include "messages/language.h"
#include "messages/message_text.h"
#include "screen/utf8.h"

namespace {

// The usage, in the language of the user's messages; on Windows, in its
// terms: a console window, and examples for cmd and PowerShell.
#ifdef _WIN32
constexpr Message Usage = {
    "Usage: accrue [--batch | --help | --version]\n"
    "A calculator of repeated interest accrual in a console window of at least\n"
    "80 × 25: an amount, a rate in per cent and how many times to accrue the\n"
    "interest. A zero amount ends it, Ctrl-C breaks it off.\n"
    "  --batch    no screen: answers from standard input (amount, rate,\n"
    "             count, ..., 0 at the end), each result on a line of output;\n"
    "             for example, each of these gives 16.47:\n"
    "               cmd:         echo 10 0.5 100 0 | accrue --batch\n"
    "               PowerShell:  \"10 0.5 100 0\" | .\\accrue.exe --batch\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "More in README.txt, beside accrue.exe.\n",
    "Использование: accrue [--batch | --help | --version]\n"
    "Калькулятор многократного начисления процентов в окне консоли\n"
    "не меньше 80 × 25: исходная величина, ставка в процентах и сколько раз\n"
    "начислить. Нулевая исходная величина завершает работу, Ctrl-C прерывает.\n"
    "  --batch    без экрана: ответы со стандартного ввода (сумма, ставка,\n"
    "             число начислений, …, 0 в конце), по итогу в строке на выход;\n"
    "             например, каждая из этих команд даёт 16.47:\n"
    "               cmd:         echo 10 0.5 100 0 | accrue --batch\n"
    "               PowerShell:  \"10 0.5 100 0\" | .\\accrue.exe --batch\n"
    "  --help     показать эту справку\n"
    "  --version  показать версию\n"
    "Подробнее: README.txt рядом с accrue.exe.\n",
};
#else
constexpr Message Usage = {
    "Usage: accrue [--batch | --help | --version]\n"
    "A calculator of repeated interest accrual on a terminal of at least\n"
    "80 × 25: an amount, a rate in per cent and how many times to accrue the\n"
    "interest. A zero amount ends it, Ctrl-C breaks it off.\n"
    "  --batch    no screen: answers from standard input (amount, rate,\n"
    "             count, ..., 0 at the end), each result on a line of output;\n"
    "             for example, printf '10 0.5 100\\n0\\n' | accrue --batch gives 16.47\n"
    "  --help     show this help\n"
    "  --version  show the version\n"
    "More in man accrue.\n",
    "Использование: accrue [--batch | --help | --version]\n"
    "Калькулятор многократного начисления процентов на экране терминала\n"
    "не меньше 80 × 25: исходная величина, ставка в процентах и сколько раз\n"
    "начислить. Нулевая исходная величина завершает работу, Ctrl-C прерывает.\n"
    "  --batch    без экрана: ответы со стандартного ввода (сумма, ставка,\n"
    "             число начислений, …, 0 в конце), по итогу в строке на выход;\n"
    "             например, printf '10 0.5 100\\n0\\n' | accrue --batch даёт 16.47\n"
    "  --help     показать эту справку\n"
    "  --version  показать версию\n"
    "Подробнее: man accrue.\n",
};
#endif
constexpr char VersionLine[] = "accrue " ACCRUE_VERSION "\n";
// A refusal: the argument refused between the first text and the second.
constexpr Message UnknownOption = {"accrue: unknown option '", "accrue: неизвестный параметр «"};
constexpr Message ExtraArgument = {"accrue: extra argument '", "accrue: лишний аргумент «"};
constexpr Message HelpPointer = {"'\nFor help: accrue --help\n", "»\nСправка: accrue --help\n"};

struct Option {
  const char* name;
  Request request;
};
constexpr Option Options[] = {
    {"--help", Request::ShowHelp},
    {"--version", Request::ShowVersion},
    {"--batch", Request::RunBatch},
};

// The characters that format text without being seen (Unicode's category
// Cf: the bidirectional controls, which reorder the text after them, the
// zero-width ones, which hide in it, the soft hyphen, the number signs and
// the tags) and the line and paragraph separators, as ranges of code
// points, first to last, from Unicode 15's UnicodeData.txt.
struct CodeRange {
  char32_t first, last;
};
constexpr CodeRange FormatCharacters[] = {
    {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},
    {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},
    {0x200B, 0x200F},   {0x2028, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
    {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
    {0xE0020, 0xE007F},
};

// False for the C0 and C1 controls, DEL, the format characters and the
// line and paragraph separators.
bool IsShownInMessages(char32_t code) {
  if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return false;
  for (const CodeRange& range : FormatCharacters)
    if (code >= range.first && code <= range.last) return false;
  return true;
}

}  // namespace

void WriteWithoutControls(std::string_view text, FILE* to) {
  std::string shown;
  size_t shownFrom = 0;  // the start of the run of bytes shown as they are
  for (size_t at = 0; at < text.size();) {
    const Utf8Character character = DecodeUtf8(text.substr(at));
    if (character.length != 0 && IsShownInMessages(character.code)) {
      at += character.length;
      continue;
    }
    shown.append(text.substr(shownFrom, at - shownFrom));
    shown += '?';
    at += character.length != 0 ? character.length : 1;
    shownFrom = at;
  }
  shown.append(text.substr(shownFrom));
  WriteMessageText(to, shown);
}

CommandLine ReadCommandLine(int argc, const char* const argv[]) {
  if (argc <= 1) return {Request::RunOnTerminal, nullptr, false};
  const char* first = argv[1];
  for (const Option& option : Options) {
    if (strcmp(first, option.name) != 0) continue;
    if (argc == 2) return {option.request, nullptr, false};
    return {Request::Refuse, argv[2], false};
  }
  return {Request::Refuse, first, first[0] == '-' && first[1] != 0};
}

int AnswerCommandLine(const CommandLine& line, FILE* out, FILE* err) {
  switch (line.request) {
    case Request::RunOnTerminal:
    case Request::RunBatch:
      return 0;
    case Request::ShowHelp:
      WriteMessageText(out, PickMessageText(Usage));
      break;
    case Request::ShowVersion:
      fputs(VersionLine, out);
      break;
    case Request::Refuse:
      WriteMessageText(err, PickMessageText(line.unknownOption ? UnknownOption : ExtraArgument));
      WriteWithoutControls(line.refused, err);
      WriteMessageText(err, PickMessageText(HelpPointer));
      return MisuseExitCode;
  }
  // An answer that did not reach its reader (a full disk, a closed pipe)
  // is a failure.
  return fflush(out) == 0 && !ferror(out) ? 0 : 1;
}
