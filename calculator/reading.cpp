#include "calculator/reading.h"

#include <string_view>

#include "number/numbers.h"
#include "screen/console.h"

int InputStatus;
uint8_t InputPos;

namespace {

// Skips every character of code 32 or less, line ends included, waiting for
// new lines as needed, then takes the run of characters above 32 that
// follows, cut at limit; what ends or cuts the token stays unconsumed.
std::string_view TakeToken(char (&token)[ExtendedTokenLimit], int limit) {
  for (;;) {
    if (InputPos >= InputLength) {
      ReadConsoleLine();
      InputPos = 0;
    }
    if (InputText[InputPos] > 32) break;
    ++InputPos;
  }
  int length = 0;
  while (length < limit && InputPos < InputLength && InputText[InputPos] > 32)
    token[length++] = static_cast<char>(InputText[InputPos++]);
  return {token, static_cast<size_t>(length)};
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
