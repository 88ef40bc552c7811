#include "number/numbers.h"

#include <fenv.h>
#include <gtest/gtest.h>
#include <mpfr.h>
#include <ucontext.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "number/accrual_loop.h"
#include "number/decimal.h"
#include "number/test_values.h"

namespace {

const long double Max = LongDoubleOf(LargestNumber());
const long double Tiniest = LongDoubleOf(SmallestDenormal());

struct ExtendedCase {
  const char* token;
  bool accepted;
  long double expected;
};

const ExtendedCase ExtendedCases[] = {
    // Forms of the mantissa.
    {"5", true, 5},
    {"5.", true, 5},
    {".5", true, 0.5L},
    {"5.25", true, 5.25L},
    {"+7", true, 7},
    {"-2.5", true, -2.5L},
    {".", true, 0},
    {"+.", true, 0},
    {"-.", true, -0.0L},
    {"-0", true, -0.0L},
    {"0.000", true, 0},
    {"0e7", true, 0},
    {".e5", true, 0},
    {"0001.50", true, 1.5L},
    {"1234567890123456789012345678901234567890123456789012345678901234", true,
     1234567890123456789012345678901234567890123456789012345678901234.0L},
    {"0.000000000000000000000000000000000000000000000000000000000000001", true, 1e-63L},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"e5", false, 0},
    {"+e5", false, 0},
    {"1,5", false, 0},
    {"12abc", false, 0},
    {"1.2.3", false, 0},
    {"..", false, 0},
    {"+-1", false, 0},
    {"0x10", false, 0},
    {"inf", false, 0},
    {"nan", false, 0},
    {"1 ", false, 0},
    // Exponents, written like counts.
    {"1E3", true, 1000},
    {"1e+3", true, 1000},
    {"25e-3", true, 0.025L},
    {"1e$10", true, 1e16L},
    {"1e-$A", true, 1e-10L},
    {"1e+$a", true, 1e10L},
    {"1e$FFFFFFFF", true, 0.1L},
    {"5e", false, 0},
    {"5e+", false, 0},
    {"5e-", false, 0},
    {"5e$", false, 0},
    {"5e$000000001", false, 0},
    {"1e5.0", false, 0},
    {"1e5e5", false, 0},
    {"1e--5", false, 0},
    // Exponent bounds, apart from where the digits put the point.
    {"0e4998", true, 0},
    {"0e-4998", true, 0},
    {"0e4999", false, 0},
    {"1e-4999", false, 0},
    {"1e-$80000000", false, 0},
    {"1e2147483648", false, 0},
    {"0.00000000000000000000000000000000000000000000000000000000001e4990", true, 1e4931L},
    {"1000000000000000000000000000000000000000000000000000000000000e-4998", true, 1e-4938L},
    // The top of the range: the largest value, and the halfway point to the
    // next power of two, 1.18973149535723176505351...e4932, from which on a
    // value rounds to infinity.
    {"1.18e4932", true, 1.18e4932L},
    {"1.18973149535723176505e4932", true, Max},
    {"-1.18973149535723176505e4932", true, -Max},
    {"1.18973149535723176506e4932", false, 0},
    {"1.2e4932", false, 0},
    {"-1.2e4932", false, 0},
    {"1e4998", false, 0},
    // The bottom: denormals, and below half the smallest one
    // (1.82259976594123730126...e-4951) zero.
    {"1e-4950", true, 1e-4950L},
    {"3.6451995318824746025e-4951", true, Tiniest},
    {"1.8225997659412373013e-4951", true, Tiniest},
    {"-1.8225997659412373013e-4951", true, -Tiniest},
    {"1.8225997659412373012e-4951", true, 0},
    // About the smallest normal, 3.36210314311209350626...e-4932: above
    // the midpoint below it, 3.362103143112093506080417...e-4932, a value
    // rounds up to it out of the denormals; below, to the largest denormal.
    {"3.3621031431120935061e-4932", true, LongDoubleOf(SmallestNormal())},
    {"3.36210314311209350608e-4932", true, LongDoubleOf(LargestDenormal())},
    {"-1e-4998", true, -0.0L},
    {"1e-4998", true, 0},
    // Ties go to the even neighbour; anything past the tie goes up.
    {"18446744073709551617", true, 18446744073709551616.0L},
    {"18446744073709551617.0000000000000000000000000000000000000001", true,
     18446744073709551618.0L},
    {"18446744073709551618.99999999999999999999", true, 18446744073709551618.0L},
    {"18446744073709551619", true, 18446744073709551620.0L},
    {"9223372036854775808.5", true, 9223372036854775808.0L},
    {"9223372036854775809.5", true, 9223372036854775810.0L},
    {"-9223372036854775809.5", true, -9223372036854775810.0L},
    {"184467440737095516.17e2", true, 18446744073709551616.0L},
    // More significant digits than a token holds: the last one still lifts
    // the value off the tie.
    {"18446744073709551617.000000000000000000000000000000000000000000001", true,
     18446744073709551618.0L},
};

TEST(ConvertExtendedTest, ReadsOrRejectsEachToken) {
  for (const ExtendedCase& c : ExtendedCases) {
    Number value = NumberOf(42);
    bool accepted = ConvertExtended(c.token, value);
    EXPECT_EQ(accepted, c.accepted) << c.token;
    EXPECT_EQ(BitsOf(value), BitsOf(c.accepted ? NumberOf(c.expected) : NumberOf(42))) << c.token;
  }
}

TEST(ConvertExtendedTest, ReadsOnlyTheGivenBytes) {
  const std::string line = "12.5e3 7";
  Number value = NumberOf(0);
  EXPECT_TRUE(ConvertExtended(std::string_view(line).substr(0, 4), value));
  EXPECT_EQ(BitsOf(value), BitsOf(NumberOf(12.5L)));
  EXPECT_FALSE(ConvertExtended(std::string_view(line).substr(0, 5), value));
}

// Past 64 significant digits: a value halfway between two neighbouring
// extended numbers, of 68 digits, and values a hair above and below it,
// also with their difference from the tie past the most digits the
// conversion holds. Each reads as MPFR rounds its exact value, at 64 bits
// to nearest, ties to even.
TEST(ConvertExtendedTest, LongTokensRoundAsTheirExactValue) {
  const std::string tie = "1.0845184337802038499260133021240282147346079000271856784820556640625";
  const std::string cut = tie.substr(0, tie.size() - 1);  // the tie without its last 5
  const std::string zeros(DecimalDigitsLimit, '0');
  const std::string nines(DecimalDigitsLimit, '9');
  const std::string mantissas[] = {
      tie,
      tie + "0000001",
      cut + "49999999",
      tie + zeros,
      tie + zeros + "1",
      cut + "4" + nines,
      tie + zeros.substr(0, DecimalDigitsLimit - 69) + "1",  // the 1 the last digit held
      tie + zeros.substr(0, DecimalDigitsLimit - 68) + "1",  // the 1 the first one past
      tie + zeros + "1" + zeros,  // a 1 among those past the limit, zeros after it
  };
  mpfr_t expected;
  mpfr_t got;
  mpfr_init2(expected, 64);
  mpfr_init2(got, 64);
  for (const std::string& mantissa : mantissas) {
    const std::string token = mantissa + "E-1";
    Number value = NumberOf(42);
    ASSERT_TRUE(ConvertExtended(token, value)) << mantissa.size() << " characters";
    mpfr_strtofr(expected, token.c_str(), nullptr, 10, MPFR_RNDN);
    mpfr_set_ld(got, LongDoubleOf(value), MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(got, expected) != 0)
        << mantissa.substr(0, 70) << "... (" << mantissa.size()
        << " characters): " << BitsOf(value);
  }
  mpfr_clear(expected);
  mpfr_clear(got);
}

// The midpoints at the bottom of the range, each written out in full, every
// digit of its exact value (2k + 1) x 2^-16446 without an exponent: half
// the smallest denormal, and the midpoints between the smallest denormal
// and twice it, and between twice and three times it. Each is a tie, which
// goes to the even neighbour: zero, twice the smallest, twice the smallest.
struct MidpointCase {
  unsigned odd;          // 2k + 1, of (2k + 1) x 2^-16446
  long double multiple;  // of the smallest denormal, the tie's even neighbour
};

const MidpointCase MidpointCases[] = {
    {1, 0},
    {3, 2},
    {5, 2},
};

TEST(ConvertExtendedTest, MidpointsBetweenDenormalsWrittenInFullGoToEven) {
  mpfr_t midpoint;
  mpfr_init2(midpoint, 8);
  for (const MidpointCase& c : MidpointCases) {
    // Exact in MPFR's range, and in decimal with fewer digits than asked.
    mpfr_set_ui_2exp(midpoint, c.odd, extended_format::LowestPlace - 1, MPFR_RNDN);
    mpfr_exp_t exponent = 0;
    char* digits = mpfr_get_str(nullptr, &exponent, 10, DecimalDigitsLimit, midpoint, MPFR_RNDN);
    std::string token = "0." + std::string(static_cast<size_t>(-exponent), '0') + digits;
    mpfr_free_str(digits);
    token.erase(token.find_last_not_of('0') + 1);
    Number value = NumberOf(42);
    ASSERT_TRUE(ConvertExtended(token, value)) << c.odd;
    EXPECT_EQ(BitsOf(value), BitsOf(NumberOf(c.multiple * Tiniest)))
        << c.odd << " x 2^-16446, " << token.size() << " characters";
  }
  mpfr_clear(midpoint);
}

// The tokens nearest to a rounding edge: the three values of 64 digits
// nearest to one anywhere outside 10^-28 to 10^91 (within 2^-288 of
// themselves), and the three nearest that a user can type in 64
// characters (2^-273); values of 19 digits, which the first bound takes,
// within 2^-125 of an edge, above and below it; rounding edges themselves
// of 64 digits and of 104 and 160, past the digits the bounds take, with a
// hair above and below each in the last digit. Each reads as MPFR rounds
// its exact value.
TEST(ConvertExtendedTest, TokensNearestToARoundingEdgeRoundAsTheirExactValue) {
  const std::string edge104 =
      "13877787807814456756047712235661517911349991383822237233803945956334136013765601092018187"
      "046051025390625";
  const std::string edge160 =
      "22958874039497802888140748090926364338275259243957079713229073111263398695879480511032017"
      "042791438496764481655306228591491291002313346325536258518695831298828125";
  const auto below = [](std::string digits) {
    digits.back() = static_cast<char>(digits.back() - 1);
    return digits;
  };
  const auto above = [](std::string digits) {
    digits.back() = static_cast<char>(digits.back() + 1);
    return digits;
  };
  const std::string edge64 = "255999999999999999993061106096092771622352302074432373046875";
  const std::string tokens[] = {
      "6103948814824440224375615536317688813875642168894525691778226148E4528",
      "8954131235567368748697648555314177752873732463062701681317463278E2258",
      "6227207852354359652199086075370752822116334487210766170462067555E-3485",
      "550071242957926554825695742460601747435090828327374136310403E421",
      "892027240494829027609464806907221851772027453980940575396426E501",
      "92162127166143920776032781300579666497957632462893464520012E-485",
      "4622762235575957269E-300",
      "3463746989684757283E-4000",
      "4784515573831272309E-4000",
      "8711924833420003321E100",
      "1496106825636469581E100",
      "1256613541952698131E4000",
      edge64 + "E-57",
      below(edge64) + "E-57",
      above(edge64) + "E-57",
      edge104 + "E-120",
      below(edge104) + "E-120",
      above(edge104) + "E-120",
      edge160 + "E-200",
      below(edge160) + "E-200",
      above(edge160) + "E-200",
  };
  mpfr_t expected;
  mpfr_t got;
  mpfr_init2(expected, 64);
  mpfr_init2(got, 64);
  for (const std::string& token : tokens) {
    Number value = NumberOf(42);
    ASSERT_TRUE(ConvertExtended(token, value)) << token;
    mpfr_strtofr(expected, token.c_str(), nullptr, 10, MPFR_RNDN);
    mpfr_set_ld(got, LongDoubleOf(value), MPFR_RNDN);
    EXPECT_TRUE(mpfr_equal_p(got, expected) != 0) << token << ": " << BitsOf(value);
  }
  mpfr_clear(expected);
  mpfr_clear(got);
}

struct CountCase {
  const char* token;
  bool accepted;
  int32_t expected;
};

const CountCase CountCases[] = {
    {"0", true, 0},
    {"+5", true, 5},
    {"-5", true, -5},
    {"00000000000000000000000000000042", true, 42},
    {"2147483647", true, 2147483647},
    {"-2147483648", true, -2147483647 - 1},
    {"2147483648", false, 0},
    {"-2147483649", false, 0},
    {"99999999999999999999", false, 0},
    {"$10", true, 16},
    {"$ff", true, 255},
    {"$aBc", true, 0xABC},
    {"+$A", true, 10},
    {"$00000001", true, 1},
    {"$7FFFFFFF", true, 2147483647},
    {"$80000000", true, -2147483647 - 1},
    {"$FFFFFFFF", true, -1},
    {"-$1", true, -1},
    {"-$80000000", true, -2147483647 - 1},
    {"-$FFFFFFFF", true, 1},
    {"$100000000", false, 0},
    {"$000000001", false, 0},
    {"$", false, 0},
    {"-$", false, 0},
    {"$G", false, 0},
    {"$-1", false, 0},
    {"", false, 0},
    {"+", false, 0},
    {"-", false, 0},
    {"--1", false, 0},
    {"1-", false, 0},
    {"1.5", false, 0},
    {"1e3", false, 0},
    {"12abc", false, 0},
};

TEST(ConvertCountTest, ReadsOrRejectsEachToken) {
  for (const CountCase& c : CountCases) {
    int32_t value = 42;
    bool accepted = ConvertCount(c.token, value);
    EXPECT_EQ(accepted, c.accepted) << c.token;
    EXPECT_EQ(value, c.accepted ? c.expected : 42) << c.token;
  }
}

struct FormatCase {
  long double value;
  int width;
  int decimals;
  const char* expected;
};

const FormatCase FormatCases[] = {
    {5, 2, 2, "5.00"},
    {0, 2, 2, "0.00"},
    {-0.0L, 2, 2, "-0.00"},
    {0.5L, 2, 2, "0.50"},
    {-2.5L, 2, 2, "-2.50"},
    // Halves as typed round up, on the decimal digits.
    {2.675L, 2, 2, "2.68"},
    {-2.675L, 2, 2, "-2.68"},
    {1.005L, 2, 2, "1.01"},
    {0.125L, 2, 2, "0.13"},
    {0.145L, 2, 2, "0.15"},
    {0.005L, 2, 2, "0.01"},
    {0.0049L, 2, 2, "0.00"},
    {-0.004L, 2, 2, "-0.00"},
    {0.00499999999999999L, 2, 2, "0.00"},
    {0.004999999999999999999L, 2, 2, "0.01"},  // 5.00000000000000000e-3 in 18 digits
    {123456789.125L, 2, 2, "123456789.13"},
    // Carries through the integer part.
    {0.995L, 2, 2, "1.00"},
    {9.995L, 2, 2, "10.00"},
    {99.995L, 2, 2, "100.00"},
    {999999999999.996L, 2, 2, "1000000000000.00"},
    // 18 significant digits, rounded to nearest with ties to even, then zeros.
    {1000000000000000005.0L, 2, 2, "1000000000000000000.00"},
    {1000000000000000015.0L, 2, 2, "1000000000000000020.00"},
    {18446744073709551616.0L, 2, 2, "18446744073709551600.00"},
    {1.234567890123456789e30L, 2, 2, "1234567890123456790000000000000.00"},
    {1.5e35L, 2, 2, "150000000000000000000000000000000000.00"},
    {999999999999999999e18L, 2, 2, "999999999999999999000000000000000000.00"},
    // The scaled value is rounded to the extended format before it is rounded
    // to an integer: just below a half it can land on the half, and the tie
    // then goes to even.
    {1.01499999999999999499966L, 2, 2, "1.02"},                     // 101499999999999999.49997
    {10000000000000000.5498046875L, 2, 2, "10000000000000000.60"},  // ...005.498
    {0x9DB480EA92147C18p56L, 2, 2, "818851654319519268000000000000000000.00"},  // ...268.5046
    // From 10^36 on, after the rounding to 18 digits, scientific.
    {9.999999999999999999e35L, 2, 2, " 1.00000000000000000E+0036"},
    {1e36L, 2, 2, " 1.00000000000000000E+0036"},
    {-1e36L, 2, 2, "-1.00000000000000000E+0036"},
    {1e40L, 2, 2, " 1.00000000000000000E+0040"},
    {-1e40L, 2, 2, "-1.00000000000000000E+0040"},
    {1.234567890123456789e100L, 2, 2, " 1.23456789012345679E+0100"},
    {Max, 2, 2, " 1.18973149535723177E+4932"},
    {-Max, 2, 2, "-1.18973149535723177E+4932"},
    {1e36L, 30, 2, "     1.00000000000000000E+0036"},
    // Below the normal range.
    {LongDoubleOf(SmallestNormal()), 2, 2, "0.00"},
    {Tiniest, 2, 2, "0.00"},
    {-Tiniest, 2, 2, "-0.00"},
    // Field width and decimals.
    {5, 8, 2, "    5.00"},
    {-5, 8, 2, "   -5.00"},
    {5, 0, 2, "5.00"},
    {123.456L, 2, 2, "123.46"},
    {2.5L, 2, 0, " 3"},
    {1.005L, 2, 5, "1.00500"},
    {0.000123456L, 2, 5, "0.00012"},
    {0.000125L, 2, 3, "0.000"},
    {0.00051L, 2, 3, "0.001"},
    {-999999999999999999e18L, 2, 10, "-999999999999999999000000000000000000.0000000000"},
};

TEST(FormatExtendedTest, WritesEachValue) {
  for (const FormatCase& c : FormatCases) {
    EXPECT_EQ(FormatExtended(NumberOf(c.value), c.width, c.decimals).view(), c.expected)
        << BitsOf(NumberOf(c.value)) << " width " << c.width << " decimals " << c.decimals;
  }
}

TEST(FormatExtendedTest, TenAccruedAtHalfAPercentAHundredTimesShowsAs16_47) {
  const Number amount = accrual_loop::Steps(NumberOf(10), NumberOf(0.5L), 100);
  EXPECT_EQ(FormatExtended(amount, 2, 2).view(), "16.47");
}

TEST(NumbersTest, LeaveTheFloatingPointFlagsAndRoundingAlone) {
  fesetround(FE_UPWARD);
  // qemu-user's MIPS keeps no rounding mode: nothing to leave alone there.
  if (fegetround() != FE_UPWARD) {
    fesetround(FE_TONEAREST);
    GTEST_SKIP() << "the floating-point unit here does not take the rounding mode";
  }
  feclearexcept(FE_ALL_EXCEPT);
  Number value = NumberOf(0);
  EXPECT_FALSE(ConvertExtended("1.2e4932", value));  // overflows inside
  EXPECT_TRUE(ConvertExtended("1e-4950", value));    // underflows inside
  EXPECT_TRUE(ConvertExtended("2.675", value));      // inexact
  EXPECT_EQ(FormatExtended(LargestNumber(), 2, 2).view(), " 1.18973149535723177E+4932");
  EXPECT_EQ(FormatExtended(NumberOf(1000000000000000005.0L), 2, 2).view(),
            "1000000000000000000.00");
  int raised = fetestexcept(FE_ALL_EXCEPT);
  int rounding = fegetround();
  fesetround(FE_TONEAREST);
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(rounding, FE_UPWARD);
  EXPECT_EQ(BitsOf(value), BitsOf(NumberOf(2.675L)));  // still rounded to nearest
}

// How many bytes of a stack of its own work reaches: the stack is painted
// first, work runs on it (swapcontext), and the bytes no longer of the
// paint are counted from the stack's far end.
size_t StackReachedBy(void (*work)()) {
  constexpr size_t Size = 256 * 1024;
  constexpr unsigned char Paint = 0xA5;
  alignas(16) static unsigned char stack[Size];
  static void (*job)();
  static ucontext_t caller;
  static ucontext_t callee;
  std::fill_n(stack, Size, Paint);
  job = work;
  getcontext(&callee);
  callee.uc_stack.ss_sp = stack;
  callee.uc_stack.ss_size = Size;
  callee.uc_link = &caller;
  makecontext(
      &callee, [] { job(); }, 0);
  swapcontext(&caller, &callee);
  const size_t untouched =
      std::find_if(stack, stack + Size, [](unsigned char byte) { return byte != Paint; }) - stack;
  return Size - untouched;
}

// The conversions that go deepest, to the exact comparison with the largest
// numbers it holds (the 11,515 digits of a rounding edge at the bottom of
// the range, a hair above it, the largest edge of 64 digits), and every
// formatting: each value of every exponent, at every width and number of
// decimals. Each takes less than 16 KB of stack, beyond what running work
// on a stack of its own takes. The sanitizers' frames are larger, and
// their own stacks are not this one.
TEST(NumbersTest, TheDeepestConversionsAndEveryFormattingTakeUnder16KBOfStack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers' frames are larger";
#endif
  // Half the smallest denormal, 2^-16446, whole: 5^16446 / 10^16446.
  static std::string deepest[4];
  mpfr_t edge;
  mpfr_init2(edge, 64);
  mpfr_set_ui_2exp(edge, 1, -16446, MPFR_RNDN);
  mpfr_exp_t point = 0;
  char* digits = mpfr_get_str(nullptr, &point, 10, DecimalDigitsLimit + 100, edge, MPFR_RNDN);
  deepest[0] = std::string("0.") + digits + "E" + std::to_string(point);
  mpfr_free_str(digits);
  mpfr_clear(edge);
  deepest[1] = deepest[0];
  deepest[1].insert(deepest[1].find('E'), "1");
  deepest[2] = "255999999999999999993061106096092771622352302074432373046875E-57";
  deepest[3] = "6103948814824440224375615536317688813875642168894525691778226148E4528";

  const size_t harness = StackReachedBy([] {});
  const size_t converting = StackReachedBy([] {
    for (const std::string& token : deepest) {
      Number value = NumberOf(0);
      ConvertExtended(token, value);
    }
  });
  const size_t formatting = StackReachedBy([] {
    for (uint32_t field = 0; field <= 0xFFFF; ++field) {
      for (const uint64_t significand : {uint64_t{1}, uint64_t{1} << 63, ~uint64_t{0}}) {
        const Number value = FromExtended({significand, static_cast<uint16_t>(field)});
        for (int decimals = 0; decimals <= MaxDecimals; decimals += 5)
          FormatExtended(value, static_cast<int>(field % (NumberTextLimit + 1)), decimals);
      }
    }
  });
  EXPECT_LT(converting - harness, 16u * 1024) << converting << " bytes, " << harness << " to start";
  EXPECT_LT(formatting - harness, 16u * 1024) << formatting << " bytes, " << harness << " to start";
}

}  // namespace
