#include "calculator/accrual.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "screen/console.h"

// Each step depends on the one before, so a long accrual runs at the
// latency of one multiplication, one division and one addition a step. The
// steps run in blocks; between two blocks the amount is tested for overflow
// and the terminal and the break key are looked after.
//
// Where the amount starts to repeat itself (a rate of 0, an increment below
// half a unit in the last place, a zero, a denormal that stops changing, a
// rate of -200 flipping the sign to and fro) the rest of the count is cut to
// its remainder modulo the length of the cycle. Two marks are watched, each
// step's result compared with both (a comparison beside the arithmetic, off
// its chain of dependent operations):
// - the block mark, the amount at the start of each block: a cycle of up to
//   BlockSteps steps is found within two blocks of entering it;
// - Brent's mark, the amount after 0, 1, 3, 7, ... 2^k - 1 steps, each kept
//   for the next 2^k steps: a cycle of any length L entered after M steps is
//   found within about 2 max(M, L) + L steps.
// The first return of the amount to a mark that lies on the cycle comes
// after exactly one length of it. A mark is taken as met only when all 80
// bits agree; -0 and +0 compare equal as numbers but step differently.

namespace {

// The divisor is the single-precision constant 100, which is exact.
constexpr float Hundred = 100.0f;

// How many steps of the accrual run between two looks at overflow, at the
// terminal and at the break key.
constexpr int32_t BlockSteps = 4096;

// The significant bytes of an extended number: 64-bit significand, then
// sign and exponent.
constexpr size_t ExtendedBytes = 10;

// One step of the accrual, in the order of operations that gives its last
// digits: first the product, then the quotient, then the sum.
inline long double AccrualStep(long double amount, long double rate) {
  const long double product = amount * rate;
  const long double quotient = product / Hundred;
  return quotient + amount;
}

bool SameBits(long double a, long double b) {
  return std::memcmp(&a, &b, ExtendedBytes) == 0;
}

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

long double AccrueSteps(long double amount, long double rate, int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) amount = AccrualStep(amount, rate);
  return amount;
}

// As AccrueSteps, but stops after the first step whose result equals one of
// the marks as a number. Returns the steps done.
int32_t AccrueWatching(long double& amount, long double rate, int32_t steps, long double blockMark,
                       long double brentMark) {
  long double value = amount;
  int32_t done = 0;
  while (done < steps) {
    value = AccrualStep(value, rate);
    ++done;
    if (value == blockMark || value == brentMark) break;
  }
  amount = value;
  return done;
}

// An overflow happened within the steps after done steps, from before: once
// out of range the amount never comes back, so the first step that leaves
// the range is the one shown.
uint32_t FindOverflowStep(long double before, long double rate, int32_t done) {
  uint32_t step = static_cast<uint32_t>(done) + 1;
  while (std::isfinite(before = AccrueSteps(before, rate, 1))) ++step;
  return step;
}

}  // namespace

OverflowText OverflowMessage(uint32_t step) {
  constexpr char Hex[] = "0123456789ABCDEF";
  OverflowText message = {"Runtime error 205 at XXXX:XXXX."};
  char* place = message.text + 21;
  for (int i = 0; i < 9; ++i) {
    if (i == 4) continue;
    int shift = 28 - 4 * (i > 4 ? i - 1 : i);
    place[i] = Hex[(step >> shift) & 0xF];
  }
  return message;
}

Accrual AccrueWithin(long double amount, const long double rate, const int32_t count,
                     void (*betweenBlocks)(int32_t done, int32_t count)) {
  if (count <= 0) return {amount, 0};
  int32_t done = 0;
  int32_t cycle = 0;  // the length of the cycle once found
  long double brentMark = amount;
  int32_t brentAt = 0;
  int64_t brentSpan = 1;
  while (done < count && cycle == 0) {
    const long double blockMark = amount;
    const int32_t blockAt = done;
    const int32_t blockEnd = done + std::min(count - done, BlockSteps);
    while (done < blockEnd) {
      int64_t until = std::min<int64_t>(blockEnd, brentAt + brentSpan);
      long double before = amount;
      int32_t ran =
          AccrueWatching(amount, rate, static_cast<int32_t>(until - done), blockMark, brentMark);
      if (!std::isfinite(amount)) return {amount, FindOverflowStep(before, rate, done)};
      done += ran;
      if (SameBits(amount, blockMark)) {
        cycle = done - blockAt;
        break;
      }
      if (SameBits(amount, brentMark)) {
        cycle = done - brentAt;
        break;
      }
      if (done == brentAt + brentSpan) {
        brentMark = amount;
        brentAt = done;
        brentSpan *= 2;
      }
    }
    betweenBlocks(done, count);
  }
  if (cycle != 0) {
    // Every further cycle ends where it began, and no value on it overflows.
    int32_t left = (count - done) % cycle;
    while (left > 0) {
      int32_t steps = std::min(left, BlockSteps);
      amount = AccrueSteps(amount, rate, steps);
      left -= steps;
      betweenBlocks(count - left, count);
    }
  }
  return {amount, 0};
}

long double Accrue(long double amount, long double rate, int32_t count) {
  const Accrual accrual = AccrueWithin(amount, rate, count, KeepScreenShownBetweenBlocks);
  if (accrual.overflowStep != 0) EndOnOverflow(accrual.overflowStep);
  if (count > 0) ShowProgress(count, count);
  return accrual.amount;
}
