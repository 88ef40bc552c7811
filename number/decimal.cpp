#include "number/decimal.h"

#include <algorithm>

#include "number/extended_format.h"
#include "number/magnitude.h"
#include "number/powers_of_five.h"
#include "number/wide.h"

using namespace extended_format;

// A value d x 10^q, d its digits read as one integer and q the power of ten
// of the last, is d x 5^q x 2^q. It is bounded first: 5^q is known to n
// words from below within a bound (number/powers_of_five.h), so the value
// lies from d x A to (d + cut) x (A + bound), cut 1 where digits past
// those in d were dropped, both ends exact products. Rounding to nearest,
// ties to even, never goes down as its argument goes up: where both ends
// round to the same extended number, so does the value. That decides first
// with d of up to 19 digits and 5^q to two words, then with d of up to 76
// digits and 5^q to five. Where the ends still round apart they round to
// neighbours, since the bound is far narrower than the step between them,
// and the value is held exactly against the rounding edge halfway between
// them, in integers as long as that takes (number/magnitude.h).
//
// How rarely that last step comes: no value of at most 64 significant
// digits below 10^-28 or from 10^91 on comes nearer to a rounding edge than
// 2^-288 of itself (an exact search of every power of ten and binary
// exponent there, for the string of 64 digits nearest to an edge, found
// 2^-288.1), and the second bound is within 2^-313 of it: for those the
// bounds always decide. From 10^-28 to 10^91, where 64 digits can stand
// for an edge exactly, the exact numbers are short.

namespace {

using powers_of_five::ApproximatedDigits;
using powers_of_five::ApproximatePowerOfFive;
using powers_of_five::Approximation;
using powers_of_five::MakeWordPowers;
using powers_of_five::SmallFives;
using powers_of_five::SmallPowers;
using powers_of_five::WordPowers;

// 10^19 is the largest power of ten in a word; a word takes 19 digits.
constexpr int DigitsInAWord = 19;
constexpr WordPowers<10, DigitsInAWord> TenPowers = MakeWordPowers<10, DigitsInAWord>();
static_assert(UINT64_MAX / TenPowers.power[DigitsInAWord] < 10, "10^19 is the largest in a word");

// The second bound's digits, in four words.
constexpr int DigitWords = 4;
static_assert(ApproximatedDigits == DigitWords * DigitsInAWord, "four words of 19 digits");
static_assert(powers_of_five::LowestPower <= BottomDecade - ApproximatedDigits + 1 &&
                  powers_of_five::HighestPower >= TopDecade,
              "the tables reach the power of the last digit of every value converted");

// The significant digits of a mantissa, from its first nonzero digit to
// its last, a point perhaps among them; how many there are; and the power
// of ten of the last.
struct Significand {
  std::string_view text;
  int64_t count;
  int64_t power;
};

Significand FindSignificand(std::string_view mantissa, int64_t power) {
  size_t first = mantissa.size();
  size_t last = 0;
  size_t point = mantissa.size();
  for (size_t at = 0; at < mantissa.size(); ++at) {
    if (mantissa[at] == '.') {
      point = at;
    } else if (mantissa[at] != '0') {
      first = std::min(first, at);
      last = at;
    }
  }
  if (first == mantissa.size()) return {{}, 0, 0};
  const bool pointInside = point > first && point < last;
  const auto count = static_cast<int64_t>(last - first + 1) - pointInside;
  const auto place =
      last < point ? static_cast<int64_t>(point - 1 - last) : -static_cast<int64_t>(last - point);
  return {mantissa.substr(first, last - first + 1), count, power + place};
}

// The next count digits of text (at most 19), as one number; text loses
// them, and any point among them.
uint64_t TakeDigits(std::string_view& text, int count) {
  uint64_t value = 0;
  size_t at = 0;
  for (; count > 0; ++at) {
    if (text[at] == '.') continue;
    value = value * 10 + static_cast<uint64_t>(text[at] - '0');
    --count;
  }
  text.remove_prefix(at);
  return value;
}

// The first count digits of text as one number in words, least significant
// first: a word of digits at a time, the number times 10^k plus them.
template <int size>
void TakeDigitWords(std::string_view text, int64_t count, uint64_t (&words)[size]) {
  std::fill_n(words, size, 0);
  while (count > 0) {
    const int chunk = static_cast<int>(std::min<int64_t>(count, DigitsInAWord));
    uint64_t carry = TakeDigits(text, chunk);
    for (uint64_t& word : words) {
      const Wide product = static_cast<Wide>(word) * TenPowers.power[chunk] + carry;
      word = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    count -= chunk;
  }
}

// The 64 bits of a number in words from place up; bits below 0 are 0.
template <int size>
uint64_t BitsAt(const uint64_t (&words)[size], int64_t place) {
  if (place <= -64) return 0;
  if (place < 0) return words[0] << -place;
  const int64_t index = place / 64;
  const int shift = static_cast<int>(place % 64);
  const uint64_t low = index < size ? words[index] >> shift : 0;
  const uint64_t high = shift == 0 || index + 1 >= size ? 0 : words[index + 1] << (64 - shift);
  return low | high;
}

// Whether any bit of a number in words below place is set.
template <int size>
bool AnyBitBelow(const uint64_t (&words)[size], int64_t place) {
  if (place <= 0) return false;
  for (int64_t i = 0; i < place / 64; ++i)
    if (words[i] != 0) return true;
  const int bits = static_cast<int>(place % 64);
  return bits != 0 && (words[place / 64] << (64 - bits)) != 0;
}

// The bits of a number in words, up to its highest set one.
template <int size>
int64_t BitLength(const uint64_t (&words)[size]) {
  int top = size - 1;
  while (top > 0 && words[top] == 0) --top;
  return words[top] == 0 ? 0 : 64 * int64_t{top} + 64 - __builtin_clzll(words[top]);
}

// A positive whole number in words, of length bits, times 2^scale, rounded
// and packed as every result is (RoundAndPack): its top 64 bits, the 64
// below them and whether anything lies lower still. Every value rounded
// here is from 10^(BottomDecade - 1) to 10^(TopDecade + 2), so its exponent
// is far inside int32_t.
template <int size>
[[gnu::always_inline]] inline Extended RoundWords(uint16_t sign, const uint64_t (&words)[size],
                                                  int64_t length, int64_t scale) {
  const auto exponent = static_cast<int32_t>(length - 1 + scale + Bias);
  const uint64_t rest =
      BitsAt(words, length - 128) | static_cast<uint64_t>(AnyBitBelow(words, length - 128));
  return RoundAndPack(sign, exponent, BitsAt(words, length - 64), rest);
}

// product := x x y, exactly, the sizes taken from the arrays.
template <int m, int n>
void MultiplyWords(const uint64_t (&x)[m], const uint64_t (&y)[n], uint64_t (&product)[m + n]) {
  powers_of_five::MultiplyWords(x, m, y, n, product);
}

// product := product + x x factor, over the words of product.
template <int m, int size>
void AddProduct(uint64_t (&product)[size], const uint64_t (&x)[m], uint64_t factor) {
  uint64_t carry = 0;
  for (int i = 0; i < size; ++i) {
    const Wide term = (i < m ? static_cast<Wide>(x[i]) * factor : 0) + product[i] + carry;
    product[i] = static_cast<uint64_t>(term);
    carry = static_cast<uint64_t>(term >> 64);
  }
}

// The value's two ends with d of m words, cut where digits were dropped,
// and 5^q to n words: low rounded from d x A, high from (d + cut) x (A +
// bound) = d x A + d x bound + cut x (A + bound), which stays within m + n
// words (d + cut is below 10^76 + 1 < 2^256, A + bound at most 2^64n + 12).
// True where they round alike, to the value's own rounding.
//
// Mostly that shows without rounding the high end. The difference is below
// 2^spread (d x bound below d x 2^4, A + bound below 2^(64n + 1)); where
// low is normal, its rest (what lies below its last place) below one half
// of that place by more than the difference leaves the high end rounded
// down to the same number, and a rest above one half leaves it rounded up
// to the same (the high end's own rest, past a carry into the next place
// or binade, stays below a half of it): as for every value that is an
// extended number exactly, whose low end falls just below it.
template <int m, int n>
bool RoundBetween(uint16_t sign, const uint64_t (&digits)[m], bool cut, int64_t q, Extended& low,
                  Extended& high) {
  const Approximation<n> five = ApproximatePowerOfFive<n>(q);
  uint64_t product[m + n];
  MultiplyWords(digits, five.power.limbs, product);
  const int64_t scale = five.power.exponent + q;
  const int64_t length = BitLength(product);
  low = RoundWords(sign, product, length, scale);
  if (!cut && five.bound == 0) {
    high = low;
    return true;
  }
  const int64_t spread = std::max(BitLength(digits) + 4, cut ? 64 * int64_t{n} + 1 : 0) + 1;
  const int64_t room = spread - (length - 128);  // in units of the rest's last bit
  if (length - 1 + scale + Bias >= 1 && room < 62) {
    const uint64_t rest = BitsAt(product, length - 128);
    const uint64_t margin = (uint64_t{1} << std::max<int64_t>(room, 0)) + 1;
    if (rest < Half ? rest <= Half - margin : rest > Half) {
      high = low;
      return true;
    }
  }
  AddProduct(product, digits, five.bound);
  if (cut) {
    AddProduct(product, five.power.limbs, 1);
    const uint64_t bound[1] = {five.bound};
    AddProduct(product, bound, 1);
  }
  high = RoundWords(sign, product, BitLength(product), scale);
  return low.significand == high.significand && low.signExponent == high.signExponent;
}

// x := x x 5^n, a word at a time.
void MultiplyByPowerOfFive(Magnitude& x, int64_t n) {
  for (; n >= SmallFives; n -= SmallFives) x.MultiplyAdd(SmallPowers.power[SmallFives], 0);
  x.MultiplyAdd(SmallPowers.power[n], 0);
}

// -1, 0 or 1 as x x 2^xShift is less than, equal to or greater than y x
// 2^yShift, both positive: their lengths first, and where those agree the
// one shifted to the other's places.
int CompareScaled(Magnitude& x, int64_t xShift, Magnitude& y, int64_t yShift) {
  const int64_t xLength = x.BitLength() + xShift;
  const int64_t yLength = y.BitLength() + yShift;
  if (xLength != yLength) return xLength < yLength ? -1 : 1;
  const int64_t common = std::min(xShift, yShift);
  x.ShiftLeft(xShift - common);
  y.ShiftLeft(yShift - common);
  return x.Compare(y);
}

// The value of s, whose ends low and high rounded to neighbours, held
// exactly against the edge halfway between them, (2 x low's significand +
// 1) x 2^(low's last place - 1): below it low, above it high, on it the
// even one. Of the digits past DecimalDigitsLimit only whether any was not
// zero counts (no rounding edge lies strictly between the first ones and
// one unit more in their last place): the value is then above an edge they
// are equal to.
Extended RoundExactly(const Significand& s, Extended low, Extended high) {
  Magnitude edge(low.significand);
  edge.MultiplyAdd(2, 1);
  const int32_t field = low.signExponent & ExponentMask;
  const int64_t edgePlace = std::max(field, 1) - Bias - 63 - 1;

  const int64_t count = std::min<int64_t>(s.count, DecimalDigitsLimit);
  const bool cut = s.count > count;
  const int64_t q = s.power + (s.count - count);
  Magnitude digits(0);
  std::string_view text = s.text;
  for (int64_t left = count; left > 0;) {
    const int chunk = static_cast<int>(std::min<int64_t>(left, DigitsInAWord));
    digits.MultiplyAdd(TenPowers.power[chunk], TakeDigits(text, chunk));
    left -= chunk;
  }
  int order;
  if (q >= 0) {
    MultiplyByPowerOfFive(digits, q);
    order = CompareScaled(digits, q, edge, edgePlace);
  } else {
    MultiplyByPowerOfFive(edge, -q);
    order = CompareScaled(digits, 0, edge, edgePlace - q);
  }
  if (order == 0 && cut) order = 1;
  if (order != 0) return order < 0 ? low : high;
  return (low.significand & 1) == 0 ? low : high;
}

}  // namespace

// Rounded once to the nearest extended number, ties to even, from the
// exact value: decided by two bounds on it, of at most 2^-122 and 2^-313 of
// itself with all its digits (10^-75 where more are dropped), and only
// where neither decides by the exact comparison with the edge between
// their roundings.
Extended ExtendedFromDecimal(bool negative, std::string_view mantissa, int64_t power) {
  const uint16_t sign = negative ? SignBit : 0;
  const Significand s = FindSignificand(mantissa, power);
  if (s.count == 0) return Zero(sign);
  if (s.power + s.count - 1 > TopDecade) return Infinity(sign);
  if (s.power + s.count <= BottomDecade) return Zero(sign);

  Extended low;
  Extended high;
  if (s.count <= DigitsInAWord) {
    uint64_t digits[1] = {0};
    for (const char c : s.text)
      if (c != '.') digits[0] = digits[0] * 10 + static_cast<uint64_t>(c - '0');
    if (RoundBetween<1, 2>(sign, digits, false, s.power, low, high)) return low;
  }
  uint64_t digits[DigitWords];
  const int64_t taken = std::min<int64_t>(s.count, ApproximatedDigits);
  TakeDigitWords(s.text, taken, digits);
  if (RoundBetween<DigitWords, powers_of_five::TableLimbs>(sign, digits, s.count > taken,
                                                           s.power + (s.count - taken), low, high))
    return low;
  return RoundExactly(s, low, high);
}

// 10^k rounded as any other decimal value, 5^k x 2^k: exact up to 10^54
// in the first bound, never a rounding edge above 10^27, and for every k
// up to 4932 decided by the first bound.
Extended ExtendedPowerOfTen(int k) {
  return ExtendedFromDecimal(false, "1", k);
}
