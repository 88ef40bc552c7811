#include "number/decimal.h"

#include <algorithm>

#include "number/extended_format.h"
#include "number/magnitude.h"
#include "number/wide.h"

using namespace extended_format;

// Every value is held as an exact integer q and a power of two: q x
// 2^scale. A product of the digits and a power of five is exact as it
// stands; a quotient by a power of five is taken to QuotientBits bits, a
// limb at a time, with whether anything was left over. Either is then
// rounded once, in one place. A power of five is a small one, made a word
// at a time, times one from a table of large exact powers made at the first
// need.

namespace {


// 5^27 and 10^19, the largest powers of five and of ten below 2^64, and
// their smaller powers.
constexpr int FivesInAWord = 27;
constexpr int DigitsInAWord = 19;
constexpr uint64_t PowerOf(uint64_t base, int n) {
  uint64_t power = 1;
  for (int i = 0; i < n; ++i) power *= base;
  return power;
}
static_assert(UINT64_MAX / PowerOf(5, FivesInAWord) < 5, "5^27 is the largest in a word");
static_assert(UINT64_MAX / PowerOf(10, DigitsInAWord) < 10, "10^19 is the largest in a word");

// The table's powers of five: 5^(PowerStride x i) for i from 0 to
// LargePowerCount - 1. With the small part below PowerStride they reach
// every power a string of up to 64 significant digits (a token's most) is
// multiplied or divided by; a larger one makes the rest of its small part a
// word at a time.
constexpr int PowerStride = 256;
constexpr int LargePowerCount = 20;
static_assert(PowerStride * LargePowerCount > 64 - 1 - BottomDecade, "the table reaches a token's");
constexpr int LargestTableLimbs =
    static_cast<int>(BitsOfPowerOfFive(PowerStride * (LargePowerCount - 1)) / 64 + 1);

// value := value x factor, over the size limbs of value, least significant
// first.
constexpr void MultiplyLimbs(uint64_t* value, int& size, uint64_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < size; ++i) {
    const Wide product = static_cast<Wide>(value[i]) * factor + carry;
    value[i] = static_cast<uint64_t>(product);
    carry = static_cast<uint64_t>(product >> 64);
  }
  if (carry != 0) value[size++] = carry;
}

// The large powers one after another, each least significant limb first,
// and where each starts. Made with Total 0, it only counts their limbs.
template <int Total>
struct LargePowerTable {
  uint64_t limbs[Total > 0 ? Total : 1];
  int start[LargePowerCount + 1];
};

template <int Total>
constexpr LargePowerTable<Total> MakeLargePowers() {
  LargePowerTable<Total> table{};
  uint64_t power[LargestTableLimbs] = {1};
  int size = 1;
  int at = 0;
  for (int i = 0; i < LargePowerCount; ++i) {
    if (i > 0) {
      for (int n = PowerStride; n > 0; n -= FivesInAWord)
        MultiplyLimbs(power, size, PowerOf(5, std::min(n, FivesInAWord)));
    }
    table.start[i] = at;
    for (int limb = 0; limb < size; ++limb, ++at)
      if constexpr (Total > 0) table.limbs[at] = power[limb];
  }
  table.start[LargePowerCount] = at;
  return table;
}

constexpr int LargePowerLimbs = MakeLargePowers<0>().start[LargePowerCount];

// The table, made at the first conversion that needs it rather than held
// in the program: it would add some 15 KB to what the page downloads, and
// takes a fraction of a millisecond to make. MakeLargePowersAtFirstUse is
// no constant expression, so the table is made as the program runs.
LargePowerTable<LargePowerLimbs> MakeLargePowersAtFirstUse() {
  return MakeLargePowers<LargePowerLimbs>();
}

const LargePowerTable<LargePowerLimbs>& LargePowers() {
  static const LargePowerTable<LargePowerLimbs> table = MakeLargePowersAtFirstUse();
  return table;
}

// value := value x 5^(PowerStride x index), the table's power.
void MultiplyByLargePower(Magnitude& value, int index) {
  const LargePowerTable<LargePowerLimbs>& powers = LargePowers();
  const int start = powers.start[index];
  value.MultiplyBy(powers.limbs + start, powers.start[index + 1] - start);
}

// value := value x 5^n: the small part a word at a time, then the table's
// large power.
void MultiplyByPowerOfFive(Magnitude& value, int64_t n) {
  const int index = static_cast<int>(std::min<int64_t>(n / PowerStride, LargePowerCount - 1));
  int64_t small = n - int64_t{PowerStride} * index;
  for (; small >= FivesInAWord; small -= FivesInAWord)
    value.MultiplyAdd(PowerOf(5, FivesInAWord), 0);
  value.MultiplyAdd(PowerOf(5, static_cast<int>(small)), 0);
  if (index > 0) MultiplyByLargePower(value, index);
}

// The top of 5^(PowerStride x index): top x 2^dropped, with top of 128
// bits (the whole power where it is no longer); the power lies from there
// up to (top + 1) x 2^dropped, that excluded.
Magnitude TopOfLargePower(int index, int64_t& dropped) {
  const LargePowerTable<LargePowerLimbs>& powers = LargePowers();
  const int start = powers.start[index];
  const int size = powers.start[index + 1] - start;
  const int kept = std::min(size, 3);
  Magnitude top(powers.limbs + start + size - kept, kept);
  const int excess = std::max(0, top.BitLength() - 128);
  top.ShiftRight(excess);
  dropped = 64 * int64_t{size - kept} + excess;
  return top;
}

// q x 2^scale, for q of any length: exactly as it stands, or, where
// inexact, with something more below q's last bit, then of at least
// QuotientBits bits so that it is below the half of the result's last
// place. Rounded and packed as every result is (RoundAndPack): its top 64
// bits, the 64 below them and whether anything lies lower still or was
// left over.
Extended RoundToExtended(uint16_t sign, const Magnitude& q, int64_t scale, bool inexact) {
  if (q.IsZero()) return Zero(sign);
  const int64_t length = q.BitLength();
  // Biased, of the leading bit; within int32_t for every value of no more
  // than 10^(TopDecade + 1) and more than 10^BottomDecade.
  const auto exponent = static_cast<int32_t>(length - 1 + scale + Bias);
  const uint64_t rest =
      q.WordAt(length - 128) | static_cast<uint64_t>(inexact || q.AnyBitBelow(length - 128));
  return RoundAndPack(sign, exponent, q.WordAt(length - 64), rest);
}

}  // namespace

// Rounded once to the nearest extended number, ties to even, from the
// exact value: the digits read as one integer d, for a power of 0 or more
// d x 5^power x 2^power as it stands, below it the quotient d / 5^-power
// to QuotientBits bits, with whether a remainder was left, times 2^power.
// Digits past DecimalDigitsLimit, and more, count only as something more
// than d but less than d + 1: rounded as d with that, the value rounds as
// it would exactly, since no rounding edge lies strictly between d and d + 1
// (at the place of their last digit).
Extended ExtendedFromDecimal(bool negative, std::string_view digits, int64_t power, bool more) {
  const uint16_t sign = negative ? SignBit : 0;
  digits.remove_prefix(std::min(digits.find_first_not_of('0'), digits.size()));
  if (digits.empty()) return Zero(sign);
  if (digits.size() > DecimalDigitsLimit) {
    const std::string_view cut = digits.substr(DecimalDigitsLimit);
    more |= cut.find_first_not_of('0') != std::string_view::npos;
    power += static_cast<int64_t>(cut.size());
    digits = digits.substr(0, DecimalDigitsLimit);
  }
  const auto count = static_cast<int64_t>(digits.size());
  if (power + count - 1 > TopDecade) return Infinity(sign);
  if (power + count <= BottomDecade) return Zero(sign);

  Magnitude value(0);
  for (size_t at = 0; at < digits.size();) {
    const size_t end = std::min(digits.size(), at + DigitsInAWord);
    uint64_t chunk = 0;
    uint64_t scale = 1;
    for (; at < end; ++at) {
      chunk = chunk * 10 + static_cast<uint64_t>(digits[at] - '0');
      scale *= 10;
    }
    value.MultiplyAdd(scale, chunk);
  }
  if (power >= 0) {
    MultiplyByPowerOfFive(value, power);
    return RoundToExtended(sign, value, power, more);
  }

  Magnitude divisor(1);
  MultiplyByPowerOfFive(divisor, -power);
  // The dividend QuotientBits longer than the divisor: d shifted up, or
  // down with what it loses counted as left over, which is what it adds to
  // the quotient below its last bit.
  const int64_t shift = divisor.BitLength() - value.BitLength() + QuotientBits;
  if (shift >= 0) {
    value.ShiftLeft(shift);
  } else {
    more |= value.AnyBitBelow(-shift);
    value.ShiftRight(-shift);
  }
  Magnitude quotient(0);
  const bool remainder = value.DivideBy(divisor, quotient);
  return RoundToExtended(sign, quotient, power - shift, more || remainder);
}

// Rounded once to the nearest extended number, ties to even, from 5^k x
// 2^k. The small power of five times the top 128 bits of the table's large
// one give 5^k within a bound; where all of that bound has the same first
// QuotientBits bits, those are 5^k's own, with more below them (5^k is odd
// and longer); it holds for every k (the test of every power shows it),
// and the exact product is there for where it would not, as for the large
// powers of no more than 128 bits.
Extended ExtendedPowerOfTen(int k) {
  Magnitude value(1);
  MultiplyByPowerOfFive(value, k % PowerStride);
  const int index = k / PowerStride;
  int64_t dropped = 0;
  const Magnitude top = TopOfLargePower(index, dropped);
  if (dropped > 0) {
    Magnitude low(value);
    low.MultiplyBy(top);
    Magnitude high(low);
    high.Add(value);
    high.Subtract(Magnitude(1));
    const int64_t cut = low.BitLength() - QuotientBits;
    if (cut <= 0) __builtin_unreachable();  // low has top's 128 bits and more
    low.ShiftRight(cut);
    high.ShiftRight(cut);
    if (!low.Less(high)) return RoundToExtended(0, low, k + dropped + cut, true);
  }
  if (index > 0) MultiplyByLargePower(value, index);
  return RoundToExtended(0, value, k, false);
}
