#include "calculator/reading.h"

#include <string_view>

#include "calculator/tokens.h"
#include "number/numbers.h"
#include "screen/console.h"

int InputStatus;
uint8_t InputPos;

namespace {

// The typed line as the tokens' source: a new line is read once this one
// is used up, so that it never ends. The line editor ends each line with
// CR LF, which ends the token at the latest.
struct TypedLine {
  int Peek() {
    if (InputPos >= InputLength) {
      ReadConsoleLine();
      InputPos = 0;
    }
    return InputText[InputPos];
  }
  void Consume() { ++InputPos; }
};

// Skips every character of code 32 or less, line ends included, waiting for
// new lines as needed, then takes the run of characters above 32 that
// follows, cut at limit; what ends or cuts the token stays unconsumed.
std::string_view TakeToken(char (&token)[ExtendedTokenLimit], int limit) {
  TypedLine line;
  SkipToToken(line);
  return TakeTokenRun(line, token, limit);
}

}  // namespace

void ReadExtended(Number& value) {
  if (InputStatus != 0) return;
  char token[ExtendedTokenLimit];
  if (!ConvertExtended(TakeToken(token, ExtendedTokenLimit), value))
    InputStatus = InvalidNumericFormat;
}

void ReadCount(int32_t& value) {
  if (InputStatus != 0) return;
  char token[ExtendedTokenLimit];
  if (!ConvertCount(TakeToken(token, CountTokenLimit), value)) InputStatus = InvalidNumericFormat;
}

void FinishInputLine() {
  if (InputStatus != 0) return;
  InputPos = InputLength;
}

int TakeInputStatus() {
  int status = InputStatus;
  InputStatus = 0;
  return status;
}
