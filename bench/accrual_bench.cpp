// The accrual's loop against a bare loop of the same three operations, side
// by side, the same loop on the software extended arithmetic, and the
// largest count on amounts that repeat themselves.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "calculator/accrual.h"
#include "number/accrual_loop.h"
#include "number/arithmetic.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

// Steps per run: long enough that the set-up is lost in it, short enough
// that 10 at 0.5 % stays far from overflow (10 x 1.005^2^20 ~ 1e2175).
constexpr int32_t Steps = 1 << 20;
constexpr long double StartAmount = 10;
constexpr long double StartRate = 0.5L;

// The three operations and nothing else: no overflow test, no break key,
// no marks.
[[gnu::noinline]] long double BareLoop(long double amount, long double rate, int32_t steps) {
  for (int32_t i = 0; i < steps; ++i) {
    long double product = amount * rate;
    long double quotient = product / 100.0f;
    amount = quotient + amount;
  }
  return amount;
}

void BM_ProgramLoop(benchmark::State& state) {
  while (state.KeepRunning()) {
    long double amount = StartAmount, rate = StartRate;
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(rate);
    long double result = Accrue(amount, rate, Steps);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * Steps);
}

// What the program does between blocks of steps.
void BetweenBlocks(int32_t done, int32_t count) {
  ShowProgress(done, count);
  KeepScreenShownOrEndOnBreak();
}

// The program's loop on the software arithmetic, as a build with it runs
// it: at rate 0.5, and at -0.5, where each sum is a difference.
void BM_SoftwareLoop(benchmark::State& state) {
  const Extended rate = ExtendedFromLongDouble(state.range(0) == 0 ? StartRate : -StartRate);
  while (state.KeepRunning()) {
    Extended amount = ExtendedFromLongDouble(StartAmount);
    benchmark::DoNotOptimize(amount);
    AccrualOf<Extended> result = AccrueLoop(amount, rate, Steps, BetweenBlocks);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * Steps);
}

void BM_BareLoop(benchmark::State& state) {
  while (state.KeepRunning()) {
    long double amount = StartAmount, rate = StartRate;
    int32_t steps = Steps;
    benchmark::DoNotOptimize(amount);
    benchmark::DoNotOptimize(rate);
    benchmark::DoNotOptimize(steps);
    long double result = BareLoop(amount, rate, steps);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(state.iterations() * Steps);
}

// The largest count at a rate whose sequence repeats from the start.
void BM_LargestCount(benchmark::State& state) {
  constexpr long double Rates[] = {0, -200, 1e-30L};
  const long double rate = Rates[state.range(0)];
  while (state.KeepRunning()) {
    long double result = Accrue(StartAmount, rate, 2147483647);
    benchmark::DoNotOptimize(result);
  }
}

BENCHMARK(BM_ProgramLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoftwareLoop)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargestCount)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  HeadlessStart();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
