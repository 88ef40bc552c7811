// Powers of five to a fixed number of 64-bit words, for the decimal
// conversions (number/decimal.cpp): 5^q for every q they meet, from below,
// within a stated bound, from small tables that the compiler makes.
// Nothing of them is made while the program runs.
#pragma once

#include <algorithm>
#include <cstdint>

#include "number/decimal_range.h"
#include "number/wide.h"

namespace powers_of_five {

// The most words a power is held to.
inline constexpr int TableLimbs = 5;

// n x 64 bits, least significant word first, the top bit of the last word
// set, times 2^exponent: a positive number to n words.
template <int n>
struct Words {
  uint64_t limbs[n];
  int32_t exponent;
};

// x x factor to n words, rounded down: the product of n + 1 words shifted
// until its top bit is that of the n-th, the words below dropped. x is
// given by its n words, which may be the top ones of a longer number, and
// its exponent.
template <int n>
constexpr Words<n> MultiplyByWord(const uint64_t* limbs, int32_t exponent, uint64_t factor) {
  uint64_t product[n + 1] = {};
  uint64_t carry = 0;
  for (int i = 0; i < n; ++i) {
    const Wide term = static_cast<Wide>(limbs[i]) * factor + carry;
    product[i] = static_cast<uint64_t>(term);
    carry = static_cast<uint64_t>(term >> 64);
  }
  product[n] = carry;
  // The top word is not 0, since x's top bit is set and factor is not 0.
  const int shift = __builtin_clzll(product[n]);
  Words<n> result{};
  for (int i = 0; i < n; ++i) {
    const uint64_t low = shift == 0 ? 0 : product[i] >> (64 - shift);
    result.limbs[i] = product[i + 1] << shift | low;
  }
  result.exponent = exponent + 64 - shift;
  return result;
}

template <int n>
constexpr Words<n> MultiplyByWord(const Words<n>& x, uint64_t factor) {
  return MultiplyByWord<n>(x.limbs, x.exponent, factor);
}

// x / divisor to n words, rounded down: x x 2^64 divided a word at a time,
// the quotient of n + 1 words shifted until its top bit is that of the
// n-th, the words below and the remainder dropped. divisor is below 2^63,
// so the quotient's top word is not 0.
template <int n>
constexpr Words<n> DivideByWord(const Words<n>& x, uint64_t divisor) {
  uint64_t quotient[n + 1] = {};
  uint64_t remainder = 0;
  for (int i = n; i >= 0; --i) {
    const Wide current = static_cast<Wide>(remainder) << 64 | (i == 0 ? 0 : x.limbs[i - 1]);
    quotient[i] = static_cast<uint64_t>(current / divisor);
    remainder = static_cast<uint64_t>(current % divisor);
  }
  const int shift = __builtin_clzll(quotient[n]);
  Words<n> result{};
  for (int i = 0; i < n; ++i) {
    const uint64_t low = shift == 0 ? 0 : quotient[i] >> (64 - shift);
    result.limbs[i] = quotient[i + 1] << shift | low;
  }
  result.exponent = x.exponent - shift;
  return result;
}

// product := x x y, exactly: the m words of x by the n of y, least
// significant first, into m + n words.
constexpr void MultiplyWords(const uint64_t* x, int m, const uint64_t* y, int n,
                             uint64_t* product) {
  for (int i = 0; i < m + n; ++i) product[i] = 0;
  for (int i = 0; i < m; ++i) {
    uint64_t carry = 0;
    for (int j = 0; j < n; ++j) {
      const Wide term = static_cast<Wide>(x[i]) * y[j] + product[i + j] + carry;
      product[i + j] = static_cast<uint64_t>(term);
      carry = static_cast<uint64_t>(term >> 64);
    }
    product[i + n] = carry;
  }
}

// x x y to n words, rounded down: the product of 2n words, shifted by at
// most one place until its top bit is that of the 2n-th, its upper n words.
// x and y are given by their n words, which may be the top ones of longer
// numbers, and their exponents.
template <int n>
constexpr Words<n> Multiply(const uint64_t* x, const uint64_t* y, int32_t exponent) {
  uint64_t product[2 * n] = {};
  MultiplyWords(x, n, y, n, product);
  const int shift = static_cast<int>(product[2 * n - 1] >> 63) ^ 1;  // both top bits set
  Words<n> result{};
  for (int i = 0; i < n; ++i) {
    const uint64_t low = shift == 0 ? 0 : product[n + i - 1] >> 63;
    result.limbs[i] = product[n + i] << shift | low;
  }
  result.exponent = exponent + 64 * n - shift;
  return result;
}

// The top n words of x, the rest dropped.
template <int n, int m>
constexpr Words<n> TopWords(const Words<m>& x) {
  static_assert(n <= m);
  Words<n> result{};
  for (int i = 0; i < n; ++i) result.limbs[i] = x.limbs[m - n + i];
  result.exponent = x.exponent + 64 * (m - n);
  return result;
}

// 5^b for b up to SmallFives, 27: 5^27 is the largest power of five in a
// word.
inline constexpr int SmallFives = 27;
// base^k for k from 0 to count, each in a word.
template <uint64_t base, int count>
struct WordPowers {
  uint64_t power[count + 1];
};
template <uint64_t base, int count>
constexpr WordPowers<base, count> MakeWordPowers() {
  WordPowers<base, count> table{};
  table.power[0] = 1;
  for (int k = 1; k <= count; ++k) table.power[k] = table.power[k - 1] * base;
  return table;
}
inline constexpr WordPowers<5, SmallFives> SmallPowers = MakeWordPowers<5, SmallFives>();
static_assert(UINT64_MAX / SmallPowers.power[SmallFives] < 5, "5^27 is the largest in a word");

// The tables: 5^(SmallFives x a) for a from -MiddleBelow to MiddleCount -
// MiddleBelow - 1, and 5^(LargeStride x i) for i from LowestLarge to
// HighestLarge; a power of five is one of each times 5^b, b from 0 to 26,
// with the large power the one nearest to it, so that one from 5^-108 to
// 5^107 takes no large one. Their range takes every power the conversions
// use: that of the last of up to ApproximatedDigits digits at 10^q, with
// the value from 10^BottomDecade to 10^(TopDecade + 1).
inline constexpr int MiddleCount = 8;
inline constexpr int MiddleBelow = MiddleCount / 2;
inline constexpr int LargeStride = SmallFives * MiddleCount;
inline constexpr int ApproximatedDigits = 76;
inline constexpr int64_t LowestPower = BottomDecade - ApproximatedDigits + 1;
inline constexpr int64_t HighestPower = TopDecade;
// The index of the large power nearest to 5^q: q + 108 over 216, rounded
// down.
constexpr int64_t LargeIndex(int64_t q) {
  const int64_t shifted = q + LargeStride / 2;
  return (shifted >= 0 ? shifted : shifted - (LargeStride - 1)) / LargeStride;
}
inline constexpr int LowestLarge = static_cast<int>(LargeIndex(LowestPower));
inline constexpr int HighestLarge = static_cast<int>(LargeIndex(HighestPower));
inline constexpr int LargeCount = HighestLarge - LowestLarge + 1;

// Each entry is made from its neighbour by multiplications or divisions by
// 5^27, or by 5 for the near table, in WorkLimbs words, each rounded down,
// and then cut to its own words: it is below its power of five, by less
// than two units of its last word. (Each rounding takes less than 2^-383 of
// the value, fewer than 200 of them less than 2^-375, which is below 2^-55
// of a unit of the fifth word; the cut takes less than one unit more.) The
// near table holds 5^-1 to 5^-27 in two words, the first bound's commonest
// powers (a decimal fraction's), which take no product then.
inline constexpr int WorkLimbs = TableLimbs + 1;

struct PowerTables {
  Words<2> near[SmallFives];
  Words<TableLimbs> middle[MiddleCount];
  Words<TableLimbs> large[LargeCount];
};

constexpr PowerTables MakePowerTables() {
  PowerTables tables{};
  const uint64_t step = SmallPowers.power[SmallFives];
  Words<WorkLimbs> one{};
  one.limbs[WorkLimbs - 1] = uint64_t{1} << 63;
  one.exponent = 1 - 64 * WorkLimbs;
  Words<WorkLimbs> power = one;
  for (int k = 1; k <= SmallFives; ++k) {
    power = DivideByWord(power, 5);
    tables.near[k - 1] = TopWords<2>(power);
  }
  power = one;
  for (int a = 0; a < MiddleCount - MiddleBelow; ++a) {
    tables.middle[a + MiddleBelow] = TopWords<TableLimbs>(power);
    power = MultiplyByWord(power, step);
  }
  power = one;
  for (int a = -1; a >= -MiddleBelow; --a) {
    power = DivideByWord(power, step);
    tables.middle[a + MiddleBelow] = TopWords<TableLimbs>(power);
  }
  power = one;
  for (int i = 0; i <= HighestLarge; ++i) {
    tables.large[i - LowestLarge] = TopWords<TableLimbs>(power);
    for (int a = 0; a < MiddleCount; ++a) power = MultiplyByWord(power, step);
  }
  power = one;
  for (int i = -1; i >= LowestLarge; --i) {
    for (int a = 0; a < MiddleCount; ++a) power = DivideByWord(power, step);
    tables.large[i - LowestLarge] = TopWords<TableLimbs>(power);
  }
  return tables;
}

inline constexpr PowerTables Tables = MakePowerTables();

// 5^q to n words: A x 2^exponent with 5^q from there up to (A + bound) x
// 2^exponent. For q from 0 to 54, 5^q itself (bound 0); in two words for q
// from -27 to -1, the near table's entry; for any other, the large and
// middle tables' powers to n words and their product, times 5^b: each of
// the two entries and the two products is below its exact value by less
// than 2^-(64n - 2) of it (two units of a last word whose top bit is set),
// so that A is below 5^q by less than 12 x 2^-64n of it, fewer than 13
// units (a near entry alone, by fewer than two).
template <int n>
struct Approximation {
  Words<n> power;
  uint64_t bound;
};

// 5^54, a product of two words, and every smaller power of five are exact
// in two words.
inline constexpr int ExactPowers = 2 * SmallFives;

template <int n>
constexpr Approximation<n> ApproximatePowerOfFive(int64_t q) {
  static_assert(n >= 2 && n <= TableLimbs);
  Approximation<n> result{};
  if (q >= 0 && q <= SmallFives) {
    const uint64_t exact = SmallPowers.power[q];
    const int shift = __builtin_clzll(exact);
    result.power.limbs[n - 1] = exact << shift;
    result.power.exponent = -shift - 64 * (n - 1);
    return result;
  }
  if (q > SmallFives && q <= ExactPowers) {
    // 5^27 x 5^(q - 27), shifted to the top of two words.
    const Wide exact =
        static_cast<Wide>(SmallPowers.power[SmallFives]) * SmallPowers.power[q - SmallFives];
    const int shift = __builtin_clzll(static_cast<uint64_t>(exact >> 64));
    const Wide top = exact << shift;
    result.power.limbs[n - 1] = static_cast<uint64_t>(top >> 64);
    result.power.limbs[n - 2] = static_cast<uint64_t>(top);
    result.power.exponent = -shift - 64 * (n - 2);
    return result;
  }
  if constexpr (n == 2) {
    if (q < 0 && q >= -SmallFives) {
      result.power = Tables.near[-q - 1];
      result.bound = 13;
      return result;
    }
  }
  const int64_t index = LargeIndex(q);
  const int rest = static_cast<int>(q - index * LargeStride);  // -108 to 107
  const int middle = (rest + SmallFives * MiddleBelow) / SmallFives - MiddleBelow;
  const int small = rest - middle * SmallFives;
  // The entries' top n words, and the exponent of those.
  constexpr int dropped = TableLimbs - n;
  const Words<TableLimbs>& large = Tables.large[index - LowestLarge];
  const Words<TableLimbs>& between = Tables.middle[middle + MiddleBelow];
  const int32_t largeExponent = large.exponent + 64 * dropped;
  const int32_t betweenExponent = between.exponent + 64 * dropped;
  // 5^(q - small): the large power, the middle one or their product.
  const uint64_t* power = large.limbs + dropped;
  int32_t exponent = largeExponent;
  if (index == 0) {
    power = between.limbs + dropped;
    exponent = betweenExponent;
  } else if (middle != 0) {
    result.power = Multiply<n>(power, between.limbs + dropped, largeExponent + betweenExponent);
    power = result.power.limbs;
    exponent = result.power.exponent;
  }
  if (small > 0) {
    result.power = MultiplyByWord<n>(power, exponent, SmallPowers.power[small]);
  } else if (power != result.power.limbs) {
    std::copy_n(power, n, result.power.limbs);
    result.power.exponent = exponent;
  }
  result.bound = 13;
  return result;
}

}  // namespace powers_of_five
