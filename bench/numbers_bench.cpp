// The number routines on typical answers and results, and on the hardest
// ones: tokens and values near either end of the extended range, where the
// powers of ten are the largest. Each case a benchmark of its own, named by
// its argument; the report takes the typical case and the slowest hard one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "number/arithmetic.h"
#include "number/numbers.h"

namespace {

// The first token is the typical one. The others are the hardest: a power
// of five of every size near either end, with a digit or with as many as a
// token holds besides its exponent.
constexpr std::string_view Tokens[] = {
    "16.47",
    "9e-4863",
    "97777777777777777777777777777777777777777777777777777777777e-4863",
    "9777777777777777777777777777777777777777e-4875",
    "1e-4945",
    "3.6e-4951",
    "9e4863",
    "97777777777777777777777777777777777777777777777777777777777e4863",
    "1.18973149535723176502e4932",
};

// The first value is the typical one (the accrual of 10 at 0.5 % a hundred
// times); the others the hardest: the ends of the range, the smallest
// normal, and values where the power of ten comes in two steps or the
// reduction takes a second pass.
constexpr Extended Values[] = {
    {0x83BBC54DCF891296, 0x4003}, {0xFFFFFFFFFFFFFFFF, 0x7FFE}, {0x0000000000000001, 0x0000},
    {0x8000000000000000, 0x0001}, {0xFFFFFFFFFFFFFFFF, 0x0027}, {0xFFFFFFFFFFFFFFFF, 0x04B5},
    {0xFFFFFFFFFFFFFFFF, 0x563C}, {0x8000000000000000, 0x7FF0},
};

void BM_Convert(benchmark::State& state) {
  const std::string_view token = Tokens[state.range(0)];
  for (auto _ : state) {
    Number value{};
    benchmark::DoNotOptimize(ConvertExtended(token, value));
    benchmark::DoNotOptimize(value);
  }
  state.SetLabel(std::string(token));
}

void BM_Format(benchmark::State& state) {
  const Number value = FromExtended(Values[state.range(0)]);
  for (auto _ : state) {
    NumberText text = FormatExtended(value, 2, 2);
    benchmark::DoNotOptimize(text);
  }
  const NumberText text = FormatExtended(value, 2, 2);
  state.SetLabel(std::string(text.view()));
}

BENCHMARK(BM_Convert)->DenseRange(0, std::size(Tokens) - 1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Format)->DenseRange(0, std::size(Values) - 1)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
