#include "calculator/dialogue.h"

#include "calculator/accrual.h"
#include "calculator/numbers.h"
#include "calculator/reading.h"
#include "effects/colours.h"
#include "screen/console.h"
#include "screen/cp866.h"

long double Amount;
long double Rate;
int32_t Count;

namespace {

constexpr auto AmountPrompt = Cp866("Исходная величина: ");
constexpr auto RatePrompt = Cp866("Процентная ставка: ");
constexpr auto CountPrompt = Cp866("Сколько раз начислить?: ");
constexpr auto ErrorLine = Cp866("Неверный формат вводимого числа. Попробуйте еще раз:");
constexpr auto ResultLabel = Cp866(" Итоговая сумма: ");

void ReadAmount() {
  ReadExtended(Amount);
}
void ReadRate() {
  ReadExtended(Rate);
}
void ReadCountValue() {
  ReadCount(Count);
}

// Asks one question until its answer converts: the prompt in one bright
// colour, the typed answer echoed in another.
void Ask(std::string_view prompt, void (*read)()) {
  for (;;) {
    PickBrightAttr();
    WriteText(prompt);
    EndWrite();
    PickBrightAttr();
    read();
    FinishInputLine();
    if (TakeInputStatus() == 0) return;
    WriteText(ErrorLine);
    EndLine();
  }
}

void ShowResult() {
  CurrentAttr = 0x1F;
  WriteText(ResultLabel);
  WriteText(FormatExtended(Amount, 2, 2).view());
  WriteChar(' ');
  EndWrite();
  CurrentAttr = 7;
  WriteChar(13);
  WriteChar(10);
  EndLine();
}

[[noreturn]] void EndOnZeroAmount() {
  ResetWindowToScreen();
  CurrentAttr = 7;
  MoveCursor(1, 25);
  ClearToLineEnd();
  EndProgram(0);
}

}  // namespace

void RunDialogue() {
  for (;;) {
    Ask(AmountPrompt, ReadAmount);
    if (Amount == 0) EndOnZeroAmount();
    Ask(RatePrompt, ReadRate);
    Ask(CountPrompt, ReadCountValue);
    Amount = Accrue(Amount, Rate, Count);
    ShowResult();
  }
}
