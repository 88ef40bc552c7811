// The number routines on typical answers and results, and on the hardest
// ones: tokens and values near either end of the extended range, where the
// powers of ten are the largest, and tokens nearest to a rounding edge.
// Each case a benchmark of its own, named by its argument; each token is
// also read by glibc's strtold and by MPFR's mpfr_strtofr at 64 bits, side
// by side. The report takes the typical case and the slowest hard one, and
// every token against the two others.
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "number/arithmetic.h"
#include "number/numbers.h"

namespace {

// The first token is the typical one. The others are the hardest: a power
// of five of every size near either end, with a digit or with as many as a
// token holds besides its exponent; the tokens of 64 characters nearest to
// a rounding edge, within 2^-273 of themselves, above and below 1; and a
// rounding edge itself, of 60 digits, which only the exact comparison
// decides.
constexpr std::string_view Tokens[] = {
    "16.47",
    "9e-4863",
    "97777777777777777777777777777777777777777777777777777777777e-4863",
    "9777777777777777777777777777777777777777e-4875",
    "8999314999147496969939939999594995E-4851",
    "1e-4945",
    "3.6e-4951",
    "9e4863",
    "97777777777777777777777777777777777777777777777777777777777e4863",
    "1.18973149535723176502e4932",
    "550071242957926554825695742460601747435090828327374136310403E421",
    "92162127166143920776032781300579666497957632462893464520012E-485",
    "255999999999999999993061106096092771622352302074432373046875E-57",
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

// The same tokens read by glibc, to a long double, and by MPFR, to 64 bits
// of significand rounded to nearest.
void BM_ConvertStrtold(benchmark::State& state) {
  const std::string token(Tokens[state.range(0)]);
  for (auto _ : state) benchmark::DoNotOptimize(std::strtold(token.c_str(), nullptr));
  state.SetLabel(token);
}

void BM_ConvertMpfr(benchmark::State& state) {
  const std::string token(Tokens[state.range(0)]);
  mpfr_t value;
  mpfr_init2(value, 64);
  for (auto _ : state) {
    benchmark::DoNotOptimize(mpfr_strtofr(value, token.c_str(), nullptr, 10, MPFR_RNDN));
    benchmark::ClobberMemory();
  }
  mpfr_clear(value);
  state.SetLabel(token);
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
BENCHMARK(BM_ConvertStrtold)->DenseRange(0, std::size(Tokens) - 1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ConvertMpfr)->DenseRange(0, std::size(Tokens) - 1)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_Format)->DenseRange(0, std::size(Values) - 1)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
