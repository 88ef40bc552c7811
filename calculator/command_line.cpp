#include "calculator/command_line.h"

#include <cstring>
#include <string_view>

namespace {

// The usage, in the program's language, with an English line under it.
constexpr char Usage[] =
    "Использование: accrue [--batch | --help | --version]\n"
    "Калькулятор многократного начисления процентов на экране терминала\n"
    "не меньше 80 × 25: исходная величина, ставка в процентах и сколько раз\n"
    "начислить. Нулевая исходная величина завершает работу, Ctrl-C прерывает.\n"
    "  --batch    без экрана: ответы со стандартного ввода (сумма, ставка,\n"
    "             число начислений, …, 0 в конце), по итогу в строке на выход;\n"
    "             например, printf '10 0.5 100\\n0\\n' | accrue --batch даёт 16.47\n"
    "  --help     показать эту справку\n"
    "  --version  показать версию\n"
    "Usage: accrue [--batch | --help | --version]; an interest accrual calculator (man accrue).\n";
constexpr char VersionLine[] = "accrue " ACCRUE_VERSION "\n";
constexpr char UnknownOption[] = "accrue: неизвестный параметр «";
constexpr char ExtraArgument[] = "accrue: лишний аргумент «";
constexpr char HelpPointer[] = "»\nСправка: accrue --help\n";

struct Option {
  const char* name;
  Request request;
};
constexpr Option Options[] = {
    {"--help", Request::ShowHelp},
    {"--version", Request::ShowVersion},
    {"--batch", Request::RunBatch},
};

}  // namespace

void WriteWithoutControls(std::string_view text, FILE* to) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); ++i) {
    if (bytes[i] == 0xC2 && i + 1 < text.size() && bytes[i + 1] >= 0x80 && bytes[i + 1] <= 0x9F) {
      fputc('?', to);
      ++i;
    } else {
      fputc(bytes[i] < 0x20 || bytes[i] == 0x7F ? '?' : bytes[i], to);
    }
  }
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
      fputs(Usage, out);
      break;
    case Request::ShowVersion:
      fputs(VersionLine, out);
      break;
    case Request::Refuse:
      fputs(line.unknownOption ? UnknownOption : ExtraArgument, err);
      WriteWithoutControls(line.refused, err);
      fputs(HelpPointer, err);
      return MisuseExitCode;
  }
  // An answer that did not reach its reader (a full disk, a closed pipe)
  // is a failure.
  return fflush(out) == 0 && !ferror(out) ? 0 : 1;
}
