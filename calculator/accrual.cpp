/*
 * Runs the accrual with the console attached: between blocks of steps the loop calls back to
 * report progress and heed the break key, and a nonzero overflow step ends the program with its
 * message.
 */
#include "calculator/accrual.h"

#include "screen/console.h"

// The loop itself is number/accrual_loop.h, on the program's Number.

namespace {

// The run-time error exit: the message at the cursor, code 205.
[[noreturn]] void EndOnOverflow(uint32_t step) {
  WriteText(OverflowMessage(step).view());
  EndLine();
  EndProgram(205);
}

void KeepScreenShownBetweenBlocks(int32_t done, int32_t count) {
  ShowProgress(done, count);
  KeepScreenShownOrEndOnBreak();
}

}  // namespace

OverflowText OverflowMessage(uint32_t step) {
  constexpr char Hex[] = "0123456789ABCDEF";
  OverflowText message = {"Runtime error 205 at XXXX:XXXX."};
  char* place = message.text + 21;
  for (int i = 0; i < 9; ++i) {
    if (i == 4) continue;
    // The colon at 4 takes no digit, so later places count one less: i = 3 shifts by 16, i = 5 by
    // 12, i = 8 by 0.
    int shift = 28 - 4 * (i > 4 ? i - 1 : i);
    place[i] = Hex[(step >> shift) & 0xF];
  }
  return message;
}

Accrual AccrueWithin(const Number amount, const Number rate, const int32_t count,
                     void (*betweenBlocks)(int32_t done, int32_t count)) {
  return AccrueLoop(amount, rate, count, betweenBlocks);
}

Number Accrue(Number amount, Number rate, int32_t count) {
  const Accrual accrual = AccrueWithin(amount, rate, count, KeepScreenShownBetweenBlocks);
  if (accrual.overflowStep != 0) EndOnOverflow(accrual.overflowStep);
  // Closes the progress at count of count; a zero or negative count reports nothing here.
  if (count > 0) ShowProgress(count, count);
  return accrual.amount;
}
