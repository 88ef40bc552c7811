#include "calculator/batch.h"

#include <cstdint>
#include <string_view>

#include "calculator/accrual.h"
#include "calculator/command_line.h"
#include "calculator/reading.h"
#include "number/numbers.h"

namespace {

// Standard input as a stream of tokens, with the line each one stands on.
// A line ends at LF, at CR LF and at a lone CR.
struct TokenReader {
  FILE* in;
  long line = 1;             // the line of the next character, from 1
  long tokenLine = 1;        // the line of the last token taken
  int next = -2;             // the next character, EOF, or -2 before the first read
  bool afterReturn = false;  // the last character consumed was a CR
};

int Peek(TokenReader& reader) {
  if (reader.next == -2) reader.next = getc_unlocked(reader.in);
  return reader.next;
}

void Consume(TokenReader& reader) {
  if (reader.next == '\r' || (reader.next == '\n' && !reader.afterReturn)) ++reader.line;
  reader.afterReturn = reader.next == '\r';
  reader.next = -2;
}

bool IsTokenCharacter(int next) {
  return next != EOF && static_cast<uint8_t>(next) > 32;
}

// Skips every character of code 32 or less, line ends included, then takes
// the run of characters above 32 that follows, cut at limit. The rest of a
// longer run is dropped, as the dialogue drops the rest of the line after
// an answer; what ends the token stays for the next. False at the end of
// the input.
bool TakeToken(TokenReader& reader, char (&token)[ExtendedTokenLimit], int limit,
               std::string_view& taken) {
  while (Peek(reader) != EOF && !IsTokenCharacter(Peek(reader))) Consume(reader);
  if (Peek(reader) == EOF) return false;
  reader.tokenLine = reader.line;
  int length = 0;
  for (; IsTokenCharacter(Peek(reader)); Consume(reader))
    if (length < limit) token[length++] = static_cast<char>(Peek(reader));
  taken = {token, static_cast<size_t>(length)};
  return true;
}

// What each of the three answers is called where the input ends before it.
constexpr const char* MissingRate = "процентной ставки";
constexpr const char* MissingCount = "числа начислений";

int ReportRejected(FILE* err, long line, std::string_view token) {
  std::fprintf(err, "accrue: строка %ld: ", line);
  WriteWithoutControls(token, err);
  std::fputs(": неверный формат вводимого числа\n", err);
  return 1;
}

// The input has run out before an answer: the end, where what is missing
// is none; a failed read is always a failure. line is that of the last
// answer read.
int ReportEndOfInput(FILE* in, FILE* err, long line, const char* missing) {
  if (std::ferror(in)) {
    std::fputs("accrue: не удалось прочитать ответы\n", err);
    return 1;
  }
  if (missing == nullptr) return 0;
  std::fprintf(err, "accrue: строка %ld: ввод кончился, нет %s\n", line, missing);
  return 1;
}

// The output goes out whole or the run fails.
int Finish(FILE* out, FILE* err, int code) {
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fputs("accrue: не удалось записать результаты\n", err);
    return 1;
  }
  return code;
}

void NothingBetweenBlocks(int32_t, int32_t) {}

}  // namespace

int RunBatch(FILE* in, FILE* out, FILE* err) {
  TokenReader reader{in};
  char token[ExtendedTokenLimit];
  std::string_view taken;
  for (;;) {
    Number amount{};
    if (!TakeToken(reader, token, ExtendedTokenLimit, taken))
      return Finish(out, err, ReportEndOfInput(in, err, reader.tokenLine, nullptr));
    if (!ConvertExtended(taken, amount))
      return Finish(out, err, ReportRejected(err, reader.tokenLine, taken));
    if (IsZero(amount)) return Finish(out, err, 0);

    Number rate{};
    if (!TakeToken(reader, token, ExtendedTokenLimit, taken))
      return Finish(out, err, ReportEndOfInput(in, err, reader.tokenLine, MissingRate));
    if (!ConvertExtended(taken, rate))
      return Finish(out, err, ReportRejected(err, reader.tokenLine, taken));

    int32_t count = 0;
    if (!TakeToken(reader, token, CountTokenLimit, taken))
      return Finish(out, err, ReportEndOfInput(in, err, reader.tokenLine, MissingCount));
    if (!ConvertCount(taken, count))
      return Finish(out, err, ReportRejected(err, reader.tokenLine, taken));

    const Accrual accrual = AccrueWithin(amount, rate, count, NothingBetweenBlocks);
    if (accrual.overflowStep != 0) {
      const int code = Finish(out, err, 205);
      std::fprintf(err, "%s\n", OverflowMessage(accrual.overflowStep).text);
      return code;
    }
    const NumberText text = FormatExtended(accrual.amount, 2, 2);
    std::string_view shown = text.view();
    while (!shown.empty() && shown.front() == ' ') shown.remove_prefix(1);
    std::fwrite(shown.data(), 1, shown.size(), out);
    std::fputc('\n', out);
  }
}
