#include "calculator/accrual.h"

#include <cmath>

#include "calculator/dialogue.h"
#include "screen/console.h"

namespace {

// The divisor is the single-precision constant 100, which is exact.
constexpr float Hundred = 100.0f;

// How many steps of the accrual run between two looks at the break key and
// at overflow.
constexpr int32_t StepsBetweenChecks = 4096;

// The run-time error exit: the message at the cursor, code 205. The place
// shown is the accrual step on which the overflow happened, as two groups
// of four hexadecimal digits.
[[noreturn]] void EndOnOverflow(uint32_t step) {
  constexpr char Hex[] = "0123456789ABCDEF";
  char message[] = "Runtime error 205 at XXXX:XXXX.";
  char* place = message + 21;
  for (int i = 0; i < 9; ++i) {
    if (i == 4) continue;
    int shift = 28 - 4 * (i > 4 ? i - 1 : i);
    place[i] = Hex[(step >> shift) & 0xF];
  }
  WriteText(message);
  EndLine();
  EndProgram(205);
}

long double AccrueSteps(long double amount, long double rate, int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) {
    long double product = amount * rate;
    long double quotient = product / Hundred;
    amount = quotient + amount;
  }
  return amount;
}

}  // namespace

void AccrueInterest() {
  int32_t done = 0;
  while (done < Count) {
    int32_t steps = Count - done < StepsBetweenChecks ? Count - done : StepsBetweenChecks;
    long double before = Amount;
    Amount = AccrueSteps(Amount, Rate, steps);
    if (!std::isfinite(Amount)) {
      // Once out of range the amount never comes back; find the step.
      int32_t step = 1;
      for (; std::isfinite(before = AccrueSteps(before, Rate, 1)); ++step) {
      }
      EndOnOverflow(static_cast<uint32_t>(done + step));
    }
    done += steps;
    CheckBreak();
  }
}
