// The accrual's loop over a number type of number/arithmetic.h: the
// program runs it on its Number, the benchmarks on both types.
//
// Each step depends on the one before, so a long accrual runs at the
// latency of one multiplication, one division and one addition a step. The
// steps run in blocks; between two blocks the amount is tested for overflow
// and the caller looks after the terminal and the break key.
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
#pragma once

#include <algorithm>
#include <cstdint>

#include "number/arithmetic.h"

// An accrual's outcome: the amount accrued, or on an overflow the step (1
// for the first) whose product or sum left the extended range.
template <typename T>
struct AccrualOf {
  T amount;
  uint32_t overflowStep;  // 0: none
};

namespace accrual_loop {

// How many steps of the accrual run between two looks at overflow, at the
// terminal and at the break key.
inline constexpr int32_t BlockSteps = 4096;

template <typename T>
T Steps(T amount, T rate, int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) amount = AccrualStep(amount, rate);
  return amount;
}

// As Steps, but stops after the first step whose result may be one of the
// marks. Returns the steps done.
template <typename T>
int32_t StepsWatching(T& amount, T rate, int32_t steps, T blockMark, T brentMark) {
  T value = amount;
  int32_t done = 0;
  while (done < steps) {
    value = AccrualStep(value, rate);
    ++done;
    if (MaybeSameBits(value, blockMark) || MaybeSameBits(value, brentMark)) break;
  }
  amount = value;
  return done;
}

// An overflow happened within the steps after done steps, from before: once
// out of range the amount never comes back, so the first step that leaves
// the range is the one shown.
template <typename T>
uint32_t FindOverflowStep(T before, T rate, int32_t done) {
  uint32_t step = static_cast<uint32_t>(done) + 1;
  while (IsFinite(before = AccrualStep(before, rate))) ++step;
  return step;
}

}  // namespace accrual_loop

// amount := (amount x rate) / 100 + amount, exactly count times (none for a
// zero or negative count), ending at the first overflow, and calling
// betweenBlocks with the steps done so far (as if each were run) and count
// between blocks of steps.
template <typename T>
AccrualOf<T> AccrueLoop(T amount, const T rate, const int32_t count,
                        void (*betweenBlocks)(int32_t done, int32_t count)) {
  using namespace accrual_loop;
  if (count <= 0) return {amount, 0};
  int32_t done = 0;
  int32_t cycle = 0;  // the length of the cycle once found
  T brentMark = amount;
  int32_t brentAt = 0;
  int64_t brentSpan = 1;
  while (done < count && cycle == 0) {
    const T blockMark = amount;
    const int32_t blockAt = done;
    const int32_t blockEnd = done + std::min(count - done, BlockSteps);
    while (done < blockEnd) {
      const int64_t until = std::min<int64_t>(blockEnd, brentAt + brentSpan);
      const T before = amount;
      const int32_t ran =
          StepsWatching(amount, rate, static_cast<int32_t>(until - done), blockMark, brentMark);
      if (!IsFinite(amount)) return {amount, FindOverflowStep(before, rate, done)};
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
      const int32_t steps = std::min(left, BlockSteps);
      amount = Steps(amount, rate, steps);
      left -= steps;
      betweenBlocks(count - left, count);
    }
  }
  return {amount, 0};
}
