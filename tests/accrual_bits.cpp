// The accrual's bits, for holding one build's arithmetic against another's:
// reads amount, rate and count triples, whitespace apart, from standard
// input until its end, and writes for each the twenty hexadecimal digits
// of the amount accrued (sign and exponent, then the significand) or
// "overflow at step N". The first line names the arithmetic the build
// chose ("x87" or "software") and, for the x87, the precision control of
// its control word as the program sets it up (3: the 64-bit significand).
#include <cinttypes>
#include <cstdio>
#include <string_view>

#include "calculator/accrual.h"
#include "calculator/program.h"
#include "number/arithmetic.h"
#include "number/numbers.h"

#if !ACCRUE_SOFTWARE_ARITHMETIC
#include <fpu_control.h>
#endif

namespace {

void NothingBetweenBlocks(int32_t, int32_t) {}

bool ReadToken(char (&token)[80], std::string_view& taken) {
  if (std::scanf("%79s", token) != 1) return false;
  taken = token;
  return true;
}

}  // namespace

int main() {
  SetUpExtendedArithmetic();
#if ACCRUE_SOFTWARE_ARITHMETIC
  std::printf("software\n");
#else
  fpu_control_t control;
  _FPU_GETCW(control);
  std::printf("x87 precision %u\n", (control >> 8) & 3u);
#endif
  char amountToken[80], rateToken[80], countToken[80];
  std::string_view amountText, rateText, countText;
  while (ReadToken(amountToken, amountText) && ReadToken(rateToken, rateText) &&
         ReadToken(countToken, countText)) {
    Number amount{}, rate{};
    int32_t count = 0;
    if (!ConvertExtended(amountText, amount) || !ConvertExtended(rateText, rate) ||
        !ConvertCount(countText, count)) {
      std::printf("rejected\n");
      continue;
    }
    const Accrual accrual = AccrueWithin(amount, rate, count, NothingBetweenBlocks);
    if (accrual.overflowStep != 0) {
      std::printf("overflow at step %" PRIu32 "\n", accrual.overflowStep);
      continue;
    }
    const Extended bits = ToExtended(accrual.amount);
    std::printf("%04x%016" PRIx64 "\n", static_cast<unsigned>(bits.signExponent), bits.significand);
  }
  return 0;
}
