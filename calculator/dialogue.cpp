/*
 * Passes its values through three globals: each reader stores an answer, the accrual overwrites
 * the amount, and the result line prints that same amount. A question repeats until the input
 * status is 0, so the accrual runs only on converted answers. A zero amount ends the program from
 * inside the loop.
 */
#include "calculator/dialogue.h"

#include "calculator/accrual.h"
#include "calculator/reading.h"
#include "effects/colours.h"
#include "number/numbers.h"
#include "screen/console.h"
#include "screen/cp866.h"

Number Amount;
Number Rate;
int32_t Count;

namespace {

constexpr auto AmountPrompt = Cp866("Исходная величина: ");
constexpr auto RatePrompt = Cp866("Процентная ставка: ");
constexpr auto CountPrompt = Cp866("Сколько раз начислить?: ");
constexpr auto ErrorLine = Cp866("Неверный формат вводимого числа. Попробуйте еще раз:");
constexpr auto ResultLabel = Cp866(" Итоговая сумма: ");

constexpr uint8_t ResultAttr = 0x1F;  // bright white on blue
constexpr uint8_t PlainAttr = 0x07;   // light grey on black

// Asks one question until its answer converts: the prompt in one bright
// colour, the typed answer echoed in another.
template <typename Read>
void Ask(std::string_view prompt, Read read) {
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
  CurrentAttr = ResultAttr;
  WriteText(ResultLabel);
  WriteText(FormatExtended(Amount, 2, 2).view());
  WriteChar(' ');
  EndWrite();
  // Back to a black background before the line breaks, so that rows scrolling in are not filled
  // with blue.
  CurrentAttr = PlainAttr;
  WriteChar(13);
  WriteChar(10);
  EndLine();
}

[[noreturn]] void EndOnZeroAmount() {
  ResetWindowToScreen();
  CurrentAttr = PlainAttr;
  // The row is the screen's last only because the window was reset first.
  MoveCursor(1, ScreenRows);
  ClearToLineEnd();
  EndProgram(0);
}

}  // namespace

void RunDialogue() {
  for (;;) {
    Ask(AmountPrompt, [] { ReadExtended(Amount); });
    // Tested before the rate is asked, so 0, -0 or a lone point ends the run at once.
    if (IsZero(Amount)) EndOnZeroAmount();
    Ask(RatePrompt, [] { ReadExtended(Rate); });
    Ask(CountPrompt, [] { ReadCount(Count); });
    Amount = Accrue(Amount, Rate, Count);
    ShowResult();
  }
}
