// The software extended arithmetic held against the x87 itself: each
// operation is done by both on many operands of every shape that matters
// (any encoding, the whole range, values near powers of two, results near
// the denormal range and near overflow, denormal and special operands, and
// exact ties built to land halfway), and all 80 bits of the two results
// must agree. ACCRUE_AGREEMENT_OPS sets the operations of each kind (by
// default 2^20), for a longer run of the same tests.
#include "number/extended.h"

#include <fenv.h>
#include <fpu_control.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "number/extended_fast.h"
#include "number/extended_format.h"
#include "number/extended_test_random.h"
#include "number/wide.h"

namespace {

using extended_format::Bias;
using extended_format::IntegerBit;
using extended_format::SpecialExponent;

constexpr uint64_t Seed = 0x80E87E7DEDULL;
constexpr int64_t DefaultOperations = int64_t{1} << 20;
// Mismatches reported before a test gives up on the rest of its cases.
constexpr int ReportedMismatches = 10;
constexpr int32_t LargestExponent = SpecialExponent - 1;

int64_t OperationsPerKind() {
  return CountFromEnvironment("ACCRUE_AGREEMENT_OPS", DefaultOperations);
}

// m x 2^k, exactly; m is not zero, and the value lies in the format's range
// with no bit below 2^-16445.
Extended Scaled(uint16_t sign, uint64_t m, int32_t k) {
  const int shift = __builtin_clzll(m);
  uint64_t significand = m << shift;
  int32_t exponent = k - shift + Bias + 63;
  if (exponent < 1) {
    significand >>= 1 - exponent;
    exponent = 0;
  }
  return {significand, static_cast<uint16_t>(sign | exponent)};
}

// An odd number of exactly `bits` bits, 1 to 64.
uint64_t OddOfBits(Random& random, int bits) {
  return random() >> (64 - bits) | 1 | uint64_t{1} << (bits - 1);
}

// A significand near a power of two: just above 2^63, just below 2^64, or
// 2^63 with a few bits set.
uint64_t SparseSignificand(Random& random) {
  switch (Below(random, 3)) {
    case 0:
      return IntegerBit + Below(random, 1u << Below(random, 20));
    case 1:
      return ~Below(random, 1u << Below(random, 20));
    default: {
      uint64_t significand = IntegerBit;
      for (int bits = Between(random, 1, 4); bits > 0; --bits)
        significand |= 1ull << Below(random, 63);
      return significand;
    }
  }
}

uint64_t AnySignificand(Random& random) {
  return OneIn(random, 2) ? SparseSignificand(random) : random() | IntegerBit;
}

Extended Normal(Random& random, int32_t exponent) {
  return {AnySignificand(random), static_cast<uint16_t>(RandomSign(random) | exponent)};
}

// A denormal, now and then a pseudo-denormal or a zero.
Extended Denormal(Random& random) {
  uint64_t significand = OneIn(random, 2) ? random() >> Between(random, 1, 63)
                                          : SparseSignificand(random) >> Between(random, 1, 63);
  if (OneIn(random, 16)) significand |= IntegerBit;
  return {significand, RandomSign(random)};
}

// Zeros, the ends of the denormal and normal ranges, infinities, NaNs and
// the encodings the x87 rejects.
const Extended Specials[] = {
    {0, 0},
    {0, 0x8000},
    {1, 0},
    {1, 0x8000},
    {IntegerBit - 1, 0},
    {IntegerBit, 0},  // a pseudo-denormal
    {IntegerBit, 1},  // the smallest normal
    {~0ull, 0x7FFE},  // the largest value
    {~0ull, 0xFFFE},
    {IntegerBit, 0x3FFF},          // 1
    {0xC800000000000000, 0x4005},  // 100
    {0xC800000000000000, 0x0001},  // 100 x 2^-16388
    {0xC800000000000000, 0x0000},  // a pseudo-denormal of the same significand
    {0xC800000000000000, 0x7FFF},  // and a NaN
    {IntegerBit, 0x7FFF},
    {IntegerBit, 0xFFFF},
    {0xC000000000000000, 0xFFFF},  // the indefinite NaN
    {0xC000000000000001, 0x7FFF},
    {0xC000000000000001, 0xFFFF},
    {0x8000000000000001, 0x7FFF},  // signalling
    {0xFFFFFFFFFFFFFFFF, 0xFFFF},
    {0x4000000000000000, 0x3FFF},  // an unnormal
    {0, 0x3FFF},
    {0x4000000000000000, 0x7FFF},  // a pseudo-NaN
    {0, 0x7FFF},                   // a pseudo-infinity
};

Extended Special(Random& random) {
  return Specials[Below(random, std::size(Specials))];
}

enum class Operation { Mul, Div, Add, Sub };

const char* NameOf(Operation operation) {
  constexpr const char* Names[] = {" x ", " / ", " + ", " - "};
  return Names[static_cast<int>(operation)];
}

struct Operands {
  Extended a, b;
};

// Shapes of operands, each as one function of the operation.
Operands AnyEncodings(Random& random, Operation) {
  return {{random(), static_cast<uint16_t>(random())}, {random(), static_cast<uint16_t>(random())}};
}

Operands WholeRange(Random& random, Operation) {
  return {Normal(random, Between(random, 1, LargestExponent)),
          Normal(random, Between(random, 1, LargestExponent))};
}

// Exponents near 1 and near each other: carries, cancellation, long shifts.
Operands NearOne(Random& random, Operation) {
  const int32_t ea = Between(random, Bias - 70, Bias + 70);
  const int32_t eb =
      OneIn(random, 2) ? ea - Between(random, 0, 2) : Between(random, Bias - 70, Bias + 70);
  return {Normal(random, ea), Normal(random, eb)};
}

// Results just below and just above the smallest normal, deep in the
// denormals, or at the edge of overflow. Now and then one significand is
// that of a power of two, so that the other's, near 2^64, rounds up into
// the next binade; or a product's is just below a power of two.
Operands NearTheEdges(Random& random, Operation operation) {
  for (;;) {
    const int32_t target = OneIn(random, 2)
                               ? Between(random, -66, 2)
                               : Between(random, LargestExponent - 1, LargestExponent + 1);
    const bool product = operation == Operation::Mul;
    const int32_t ea = product || operation == Operation::Div
                           ? Between(random, 1, LargestExponent)
                           : std::max(1, target - Between(random, 0, 2));
    int32_t eb = 0;
    switch (operation) {
      case Operation::Mul:
        eb = target - ea + Bias;
        break;
      case Operation::Div:
        eb = ea - target + Bias;
        break;
      default:
        eb = ea - Between(random, 0, 69);
    }
    if (eb < 1 || eb > LargestExponent) continue;
    Operands operands{Normal(random, ea), Normal(random, eb)};
    if (OneIn(random, 4)) {
      operands.b.significand = IntegerBit;
    } else if (product && OneIn(random, 3)) {
      const Wide below = (static_cast<Wide>(1) << 127) - 1;
      operands.b.significand = static_cast<uint64_t>(below / operands.a.significand);
      if ((operands.b.significand & IntegerBit) == 0) continue;
    }
    return operands;
  }
}

Operands DenormalOperands(Random& random, Operation) {
  Extended other;
  switch (Below(random, 3)) {
    case 0:
      other = Denormal(random);
      break;
    case 1:
      other = Normal(random, Between(random, Bias - 70, Bias + 70));
      break;
    default:
      other = Normal(random, Between(random, 1, LargestExponent));
  }
  const Extended denormal = Denormal(random);
  return OneIn(random, 2) ? Operands{denormal, other} : Operands{other, denormal};
}

Operands SpecialOperands(Random& random, Operation) {
  const Extended other =
      OneIn(random, 2) ? Special(random) : Normal(random, Between(random, Bias - 70, Bias + 70));
  const Extended special = Special(random);
  return OneIn(random, 2) ? Operands{special, other} : Operands{other, special};
}

// Exact results that lie halfway between two neighbours, or one place of
// an operand off that: products of 65 significant bits, products and
// quotients with one bit below the last denormal place, and sums with one
// bit below the larger term's last place (near the largest value too).
Operands Ties(Random& random, Operation operation) {
  Operands operands{};
  switch (operation) {
    case Operation::Mul:
      if (OneIn(random, 2)) {
        uint64_t x, y;
        do {
          x = OddOfBits(random, 33);
          y = OddOfBits(random, 32);
        } while ((static_cast<Wide>(x) * y) >> 64 == 0);
        operands = {Scaled(RandomSign(random), x, Between(random, -8000, 8000)),
                    Scaled(RandomSign(random), y, Between(random, -8000, 8000))};
      } else {
        const int bitsX = Between(random, 1, 40);
        const int bitsY = Between(random, 1, 64 - bitsX);
        const int32_t below = Between(random, 1, 3);  // bits of the product below the last place
        const int32_t kx = Between(random, -16444, -below);
        const int32_t ky = -16445 - below - kx;
        operands = {Scaled(RandomSign(random), OddOfBits(random, bitsX), kx),
                    Scaled(RandomSign(random), OddOfBits(random, bitsY), ky)};
      }
      break;
    case Operation::Div: {
      const int bitsQ = Between(random, 1, 40);
      const int bitsY = Between(random, 1, 64 - bitsQ);
      const uint64_t y = OddOfBits(random, bitsY);
      const uint64_t x = OddOfBits(random, bitsQ) * y;
      // The quotient has one to three bits below the last denormal place,
      // or is an exact normal.
      const int32_t below = OneIn(random, 4) ? -1000 : Between(random, 1, 3);
      const int32_t kx = Between(random, -16445, -64 - bitsY);
      operands = {Scaled(RandomSign(random), x, kx),
                  Scaled(RandomSign(random), y, kx + 16445 + below)};
      break;
    }
    default: {
      const bool top = OneIn(random, 8);
      const uint64_t x = top ? ~Below(random, 4) : AnySignificand(random);
      const int32_t kx = top ? Bias - 63 : Between(random, -16445 + 140, Bias - 63);
      const int32_t below = OneIn(random, 2) ? 1 : Between(random, 1, 130);
      operands = {
          Scaled(RandomSign(random), x, kx),
          Scaled(RandomSign(random), OddOfBits(random, Between(random, 1, 64)), kx - below)};
    }
  }
  if (OneIn(random, 2)) {
    // One place off, where the significand stays in its range.
    Extended& nudged = OneIn(random, 2) ? operands.a : operands.b;
    const uint64_t significand = nudged.significand + (OneIn(random, 2) ? 1 : -1);
    if ((nudged.signExponent & 0x7FFF) == 0 || (significand & IntegerBit) != 0) {
      nudged.significand = significand;
    }
  }
  if (operation != Operation::Div && OneIn(random, 2)) std::swap(operands.a, operands.b);
  return operands;
}

using Shape = Operands (*)(Random&, Operation);
const Shape Shapes[] = {AnyEncodings,     WholeRange,      NearOne, NearTheEdges,
                        DenormalOperands, SpecialOperands, Ties};

long double OnHardware(Operation operation, long double a, long double b) {
  switch (operation) {
    case Operation::Mul:
      return a * b;
    case Operation::Div:
      return a / b;
    case Operation::Add:
      return a + b;
    default:
      return a - b;
  }
}

// The inline operation, or (anyKind) the one for operands of every kind
// that it hands its uncommon cases to; subtraction has only the one.
Extended InSoftware(Operation operation, Extended a, Extended b, bool anyKind) {
  switch (operation) {
    case Operation::Mul:
      return anyKind ? ExtendedMulAnyKind(a, b) : ExtendedMul(a, b);
    case Operation::Div:
      return anyKind ? ExtendedDivAnyKind(a, b) : ExtendedDiv(a, b);
    case Operation::Add:
      return anyKind ? ExtendedAddAnyKind(a, b) : ExtendedAdd(a, b);
    default:
      return ExtendedSub(a, b);
  }
}

// The results of the x87 and of the software (both forms) have all 80 bits
// alike, and both or neither overflowed; a difference is reported as a
// failure.
bool AgreesWithTheX87(Operation operation, Operands operands) {
  const long double expected =
      OnHardware(operation, ExtendedToLongDouble(operands.a), ExtendedToLongDouble(operands.b));
  const Extended wanted = ExtendedFromLongDouble(expected);
  for (bool anyKind : {false, true}) {
    const Extended result = InSoftware(operation, operands.a, operands.b, anyKind);
    if (!ExtendedSameBits(result, wanted) || ExtendedIsFinite(result) != std::isfinite(expected)) {
      ADD_FAILURE() << BitsOf(operands.a) << NameOf(operation) << BitsOf(operands.b)
                    << ": the x87 gives " << BitsOf(wanted) << ", the software " << BitsOf(result)
                    << (anyKind ? " (for any kind)" : "");
      return false;
    }
  }
  return true;
}

// The x87 as the program sets it up: 64-bit precision, to nearest.
class ExtendedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _FPU_GETCW(savedControl_);
    fpu_control_t control = (savedControl_ & ~_FPU_EXTENDED) | _FPU_EXTENDED;
    _FPU_SETCW(control);
    savedRounding_ = fegetround();
    fesetround(FE_TONEAREST);
  }
  void TearDown() override {
    _FPU_SETCW(savedControl_);
    fesetround(savedRounding_);
  }

  // Every shape in turn, operations of each kind in all.
  static void ExpectAgreement(Operation operation) {
    Random random(Seed + static_cast<uint64_t>(operation));
    const int64_t operations = OperationsPerKind();
    int mismatches = 0;
    for (int64_t i = 0; i < operations && mismatches < ReportedMismatches; ++i) {
      const Operands operands = Shapes[i % std::size(Shapes)](random, operation);
      if (!AgreesWithTheX87(operation, operands)) ++mismatches;
    }
  }

 private:
  fpu_control_t savedControl_ = 0;
  int savedRounding_ = FE_TONEAREST;
};

TEST_F(ExtendedTest, MultiplicationMatchesTheX87) {
  ExpectAgreement(Operation::Mul);
}

TEST_F(ExtendedTest, DivisionMatchesTheX87) {
  ExpectAgreement(Operation::Div);
}

TEST_F(ExtendedTest, AdditionMatchesTheX87) {
  ExpectAgreement(Operation::Add);
}

TEST_F(ExtendedTest, SubtractionMatchesTheX87) {
  ExpectAgreement(Operation::Sub);
}

// The single values where the format changes or ends: rounding up from the
// largest denormal to the smallest normal, ties in the last denormal place,
// and rounding into and just short of overflow.
TEST_F(ExtendedTest, TheEdgesOfTheRangeMatchTheX87) {
  constexpr uint64_t AllOnes = ~0ull;
  const Extended smallestNormal{IntegerBit, 1}, largest{AllOnes, 0x7FFE};
  const Extended two{IntegerBit, Bias + 1}, half{IntegerBit, Bias - 1};
  const struct {
    Operation operation;
    Operands operands;
  } cases[] = {
      {Operation::Mul, {{AllOnes, Bias - 1}, smallestNormal}},  // rounds up to the smallest normal
      {Operation::Mul, {{AllOnes - 1, Bias - 1}, smallestNormal}},  // the largest denormal
      {Operation::Div, {{AllOnes, 1}, two}},
      {Operation::Div, {{AllOnes - 1, 1}, two}},
      {Operation::Add, {{IntegerBit - 1, 0}, {1, 0}}},             // denormals summing to a normal
      {Operation::Sub, {smallestNormal, {1, 0}}},                  // and the other way
      {Operation::Mul, {{1, 0}, half}},                            // a tie, to 0
      {Operation::Mul, {{3, 0}, half}},                            // a tie, to 2
      {Operation::Div, {{5, 0x8000}, two}},                        // a tie, to -2
      {Operation::Mul, {{1, 0}, {0xC000000000000000, Bias - 1}}},  // above the tie, to 1
      {Operation::Add, {largest, {IntegerBit, 0x7FFE - 64}}},      // a tie into overflow
      {Operation::Add, {largest, {AllOnes, 0x7FFE - 65}}},         // just short of it
      {Operation::Mul, {largest, {IntegerBit + 1, Bias}}},
      {Operation::Div, {largest, {AllOnes, Bias - 1}}},
      {Operation::Div, {largest, half}},
      {Operation::Div, {smallestNormal, {IntegerBit, 0x7FFE}}},             // 2^-32765, to 0
      {Operation::Sub, {{IntegerBit, Bias}, {IntegerBit + 1, Bias - 65}}},  // below a tie by 2^-128
      {Operation::Sub, {largest, largest}},                                 // +0
      {Operation::Sub, {{0, 0x8000}, {0, 0}}},                              // -0
  };
  for (const auto& c : cases) AgreesWithTheX87(c.operation, c.operands);
}

// Both orders of every pair: equal and less as the x87's comparisons have
// them, with NaNs and rejected encodings unordered.
TEST_F(ExtendedTest, ComparisonsMatchTheX87) {
  Random random(Seed);
  int mismatches = 0;
  for (int64_t i = 0; i < DefaultOperations && mismatches < ReportedMismatches; ++i) {
    const Operands operands = Shapes[i % std::size(Shapes)](random, Operation::Sub);
    const long double a = ExtendedToLongDouble(operands.a);
    const long double b = ExtendedToLongDouble(operands.b);
    const bool equal = ExtendedEqual(operands.a, operands.b);
    const bool less = ExtendedLess(operands.a, operands.b);
    const bool greater = ExtendedLess(operands.b, operands.a);
    if (equal != (a == b) || less != (a < b) || greater != (b < a)) {
      ++mismatches;
      ADD_FAILURE() << BitsOf(operands.a) << " and " << BitsOf(operands.b)
                    << ": the x87 has =" << (a == b) << " <" << (a < b) << " >" << (b < a)
                    << ", the software =" << equal << " <" << less << " >" << greater;
    }
  }
}

TEST_F(ExtendedTest, SameBitsTellsZerosApartAndKnowsEachNaN) {
  const Extended plusZero{0, 0}, minusZero{0, 0x8000}, nan{0xC000000000000001, 0x7FFF};
  EXPECT_FALSE(ExtendedSameBits(plusZero, minusZero));
  EXPECT_TRUE(ExtendedEqual(plusZero, minusZero));
  EXPECT_TRUE(ExtendedSameBits(nan, nan));
  EXPECT_FALSE(ExtendedEqual(nan, nan));
  EXPECT_FALSE(ExtendedSameBits(nan, Extended{0xC000000000000001, 0xFFFF}));
  EXPECT_FALSE(ExtendedSameBits(Extended{1, 0x3FFF}, Extended{1, 0x3FFE}));
}

TEST_F(ExtendedTest, IntegersConvertExactly) {
  Random random(Seed);
  const int64_t signedCases[] = {0, 1, -1, 100, INT64_MAX, INT64_MIN, INT64_MIN + 1, 1ll << 62};
  for (int64_t value : signedCases) {
    EXPECT_EQ(BitsOf(ExtendedFromInt64(value)),
              BitsOf(ExtendedFromLongDouble(static_cast<long double>(value))))
        << value;
  }
  for (int i = 0; i < 100000; ++i) {
    const uint64_t bits = random() >> Below(random, 64);
    const int64_t value = static_cast<int64_t>(OneIn(random, 2) ? bits : 0 - bits);
    ASSERT_EQ(BitsOf(ExtendedFromInt64(value)),
              BitsOf(ExtendedFromLongDouble(static_cast<long double>(value))))
        << value;
    ASSERT_EQ(BitsOf(ExtendedFromUint64(bits)),
              BitsOf(ExtendedFromLongDouble(static_cast<long double>(bits))))
        << bits;
  }
  EXPECT_EQ(BitsOf(ExtendedFromUint64(UINT64_MAX)),
            BitsOf(ExtendedFromLongDouble(static_cast<long double>(UINT64_MAX))));
}

// The accrual's step, amount := amount x rate / 100 + amount, followed on
// both sides step by step (in software both by the three operations and by
// the step that does them in one): growth into overflow, halving into the
// denormals, sign flips, increments that vanish, and random rates. The
// software's overflow has to come on the same step.
TEST_F(ExtendedTest, AccrualStepsMatchTheX87) {
  struct Run {
    long double amount, rate;
  };
  std::vector<Run> runs = {
      {10, 0.5L},
      {1, -0.5L},
      {123.45L, 0},
      {1, 1e-30L},
      {1, -100},
      {10, -200},
      {1.0L / 3, -200},
      {-0.0L, 5},
      {-0.0L, -5},
      {0x1p-16440L, 1},
      {1000 * 0x1p-16445L, -10},
      {1, -50},
      {0x1p4035L, -50},
      {1, -150},
      {1e4900L, 7},
      {-3e4000L, 1e3L},
      {0x1p-16445L, 150},
      {7e-4920L, 33.3L},
      {1, 1e-17L},
  };
  Random random(Seed);
  for (int i = 0; i < 40; ++i) {
    const long double rate =
        std::ldexp(static_cast<long double>(random() | 1), Between(random, -64, 7));
    runs.push_back({std::ldexp(static_cast<long double>(random() | 1), Between(random, -64, -4)),
                    OneIn(random, 3) ? -rate : rate});
  }
  constexpr int Steps = 30000;
  const Extended hundred = ExtendedFromInt64(100);
  for (const Run& run : runs) {
    long double expected = run.amount;
    Extended amount = ExtendedFromLongDouble(run.amount);
    Extended stepped = amount;  // by the three in one
    const Extended rate = ExtendedFromLongDouble(run.rate);
    for (int step = 1; step <= Steps; ++step) {
      const long double product = expected * run.rate;
      const long double quotient = product / 100.0f;
      expected = quotient + expected;
      amount = ExtendedAdd(ExtendedDiv(ExtendedMul(amount, rate), hundred), amount);
      stepped = ExtendedAccrualStep(stepped, rate);
      ASSERT_EQ(BitsOf(amount), BitsOf(ExtendedFromLongDouble(expected)))
          << "amount " << run.amount << ", rate " << run.rate << ", step " << step;
      ASSERT_EQ(BitsOf(stepped), BitsOf(amount))
          << "amount " << run.amount << ", rate " << run.rate << ", step " << step;
      if (!std::isfinite(expected)) break;
    }
  }
}

}  // namespace
