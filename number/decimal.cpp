#include "number/decimal.h"

#include <algorithm>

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

// The largest power of ten with a value below 10^4933, past the largest
// finite extended number, and the lowest one whose digits can reach half
// the smallest denormal, 2^-16446 (about 1.82 x 10^-4951).
constexpr int64_t TopDecade = 4932;
constexpr int64_t BottomDecade = -4952;
// Bits of a quotient: the 64 of a significand, the half below and one more,
// so that only what is left over is needed besides to round it.
constexpr int QuotientBits = 66;
// The largest power of five a quotient is taken by: digits of
// DecimalDigitsLimit with their last at the place of 10^-n, n as large as
// it gets before the value is below BottomDecade.
constexpr int64_t LargestDivisorFives = DecimalDigitsLimit - 1 - BottomDecade;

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

// Bits of a whole number below 10^digits, and of 5^n, at most: from log2 10
// < 3.32193 and log2 5 < 2.32193.
constexpr int64_t BitsBelowPowerOfTen(int64_t digits) {
  return digits * 332193 / 100000 + 1;
}
constexpr int64_t BitsOfPowerOfFive(int64_t n) {
  return n * 232193 / 100000 + 1;
}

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
// takes a fraction of a millisecond to make.
const LargePowerTable<LargePowerLimbs>& LargePowers() {
  static LargePowerTable<LargePowerLimbs> table;
  static bool made = false;
  if (!made) {
    table = MakeLargePowers<LargePowerLimbs>();
    made = true;
  }
  return table;
}

// The longest numbers held: the digits read as one integer, below
// 10^DecimalDigitsLimit; their product with a power of five, below
// 10^(TopDecade + 1) where it does not overflow; and a quotient's
// dividend, QuotientBits longer than its divisor, at most
// 5^LargestDivisorFives. A quotient and a remainder are shorter.
constexpr int64_t LongestBits =
    std::max({BitsBelowPowerOfTen(DecimalDigitsLimit), BitsBelowPowerOfTen(TopDecade + 1),
              BitsOfPowerOfFive(LargestDivisorFives) + QuotientBits});

// An unsigned integer of up to Limbs x 64 bits, least significant word
// first; a shift to the left uses one word more.
class Magnitude {
 public:
  static constexpr int Limbs = static_cast<int>((LongestBits + 63) / 64);

  explicit Magnitude(uint64_t value) : size_(value != 0) { limbs_[0] = value; }
  // The words in use alone.
  Magnitude(const Magnitude& other) : size_(other.size_) {
    std::copy_n(other.limbs_, size_, limbs_);
  }
  Magnitude& operator=(const Magnitude&) = delete;

  bool IsZero() const { return size_ == 0; }

  int BitLength() const { return size_ == 0 ? 0 : 64 * size_ - __builtin_clzll(limbs_[size_ - 1]); }

  bool Bit(int64_t place) const {
    if (place < 0 || place >= 64 * int64_t{size_}) return false;
    return (limbs_[place / 64] >> (place % 64) & 1) != 0;
  }

  // Whether any bit below place is set.
  bool AnyBitBelow(int64_t place) const {
    if (place <= 0) return false;
    const int64_t whole = std::min<int64_t>(place / 64, size_);
    for (int64_t i = 0; i < whole; ++i)
      if (limbs_[i] != 0) return true;
    if (whole == size_) return false;
    const int bits = static_cast<int>(place % 64);
    return bits != 0 && (limbs_[whole] << (64 - bits)) != 0;
  }

  // The 64 bits from place up; those below bit 0 are 0.
  uint64_t WordAt(int64_t place) const {
    if (place <= -64 || size_ == 0) return 0;
    if (place < 0) return limbs_[0] << -place;
    const int64_t index = place / 64;
    const int shift = static_cast<int>(place % 64);
    const uint64_t low = LimbAt(index) >> shift;
    return shift == 0 ? low : low | LimbAt(index + 1) << (64 - shift);
  }

  // this := this x factor + term.
  void MultiplyAdd(uint64_t factor, uint64_t term) {
    uint64_t carry = term;
    for (int i = 0; i < size_; ++i) {
      const Wide product = static_cast<Wide>(limbs_[i]) * factor + carry;
      limbs_[i] = static_cast<uint64_t>(product);
      carry = static_cast<uint64_t>(product >> 64);
    }
    if (carry != 0) limbs_[size_++] = carry;
    Trim();
  }

  // this := this x 5^n: the small part a word at a time, then the table's
  // large power.
  void MultiplyByPowerOfFive(int64_t n) {
    const int index = static_cast<int>(std::min<int64_t>(n / PowerStride, LargePowerCount - 1));
    int64_t small = n - int64_t{PowerStride} * index;
    for (; small >= FivesInAWord; small -= FivesInAWord) MultiplyAdd(PowerOf(5, FivesInAWord), 0);
    MultiplyAdd(PowerOf(5, static_cast<int>(small)), 0);
    if (index > 0) MultiplyByLargePower(index);
  }

  // this := this x 5^(PowerStride x index), the table's power.
  void MultiplyByLargePower(int index) {
    const LargePowerTable<LargePowerLimbs>& powers = LargePowers();
    const int start = powers.start[index];
    MultiplyByLimbs(powers.limbs + start, powers.start[index + 1] - start);
  }

  void MultiplyBy(const Magnitude& factor) { MultiplyByLimbs(factor.limbs_, factor.size_); }

  // this := this + other.
  void Add(const Magnitude& other) {
    const int size = std::max(size_, other.size_);
    uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const Wide sum = static_cast<Wide>(LimbAt(i)) + other.LimbAt(i) + carry;
      limbs_[i] = static_cast<uint64_t>(sum);
      carry = static_cast<uint64_t>(sum >> 64);
    }
    size_ = size;
    if (carry != 0) limbs_[size_++] = carry;
  }

  // The top of 5^(PowerStride x index): top x 2^dropped, with top of 128
  // bits (the whole power where it is no longer); the power lies from there
  // up to (top + 1) x 2^dropped, that excluded.
  static Magnitude TopOfLargePower(int index, int64_t& dropped) {
    const LargePowerTable<LargePowerLimbs>& powers = LargePowers();
    const int start = powers.start[index];
    const int size = powers.start[index + 1] - start;
    const int kept = std::min(size, 3);
    Magnitude top(0);
    std::copy_n(powers.limbs + start + size - kept, kept, top.limbs_);
    top.size_ = kept;
    const int excess = std::max(0, top.BitLength() - 128);
    top.ShiftRight(excess);
    dropped = 64 * int64_t{size - kept} + excess;
    return top;
  }

  // quotient := this / divisor, a limb at a time (Knuth's algorithm D),
  // for a divisor other than 0; this is used up. Returns whether a
  // remainder was left.
  bool DivideBy(const Magnitude& divisor, Magnitude& quotient) {
    const int n = divisor.size_;
    quotient.size_ = 0;
    if (size_ < n) return !IsZero();
    const int m = size_ - n;
    if (n == 1) {
      uint64_t remainder = 0;
      for (int i = size_ - 1; i >= 0; --i) {
        const Wide current = static_cast<Wide>(remainder) << 64 | limbs_[i];
        quotient.limbs_[i] = static_cast<uint64_t>(current / divisor.limbs_[0]);
        remainder = static_cast<uint64_t>(current % divisor.limbs_[0]);
      }
      quotient.size_ = size_;
      quotient.Trim();
      return remainder != 0;
    }
    // Both shifted up until the divisor's top bit is set, the dividend into
    // a word more.
    const int shift = __builtin_clzll(divisor.limbs_[n - 1]);
    const auto shiftedWord = [shift](const uint64_t* limbs, int i) {
      return shift == 0 ? limbs[i] : limbs[i] << shift | limbs[i - 1] >> (64 - shift);
    };
    uint64_t v[Limbs];
    for (int i = n - 1; i > 0; --i) v[i] = shiftedWord(divisor.limbs_, i);
    v[0] = divisor.limbs_[0] << shift;
    uint64_t* u = limbs_;
    u[size_] = shift == 0 ? 0 : u[size_ - 1] >> (64 - shift);
    for (int i = size_ - 1; i > 0; --i) u[i] = shiftedWord(u, i);
    u[0] <<= shift;
    for (int j = m; j >= 0; --j) {
      // The quotient's word estimated from the top two words over the
      // divisor's top one, and brought down while the divisor's second word
      // shows it too large: then it is at most one too large.
      const Wide top = static_cast<Wide>(u[j + n]) << 64 | u[j + n - 1];
      Wide estimate = top / v[n - 1];
      Wide rest = top % v[n - 1];
      while (estimate >> 64 != 0 || estimate * v[n - 2] > (rest << 64 | u[j + n - 2])) {
        --estimate;
        rest += v[n - 1];
        if (rest >> 64 != 0) break;
      }
      // u[j .. j + n] -= estimate x v, and v added back once where that
      // went below zero.
      auto word = static_cast<uint64_t>(estimate);
      uint64_t borrow = 0;
      uint64_t carry = 0;
      for (int i = 0; i < n; ++i) {
        const Wide product = static_cast<Wide>(word) * v[i] + carry;
        carry = static_cast<uint64_t>(product >> 64);
        const auto low = static_cast<uint64_t>(product);
        const uint64_t before = u[i + j];
        u[i + j] = before - low - borrow;
        borrow = before < low || before - low < borrow;
      }
      const uint64_t before = u[j + n];
      u[j + n] = before - carry - borrow;
      if (before < carry || before - carry < borrow) {
        --word;
        uint64_t sumCarry = 0;
        for (int i = 0; i < n; ++i) {
          const Wide sum = static_cast<Wide>(u[i + j]) + v[i] + sumCarry;
          u[i + j] = static_cast<uint64_t>(sum);
          sumCarry = static_cast<uint64_t>(sum >> 64);
        }
        u[j + n] += sumCarry;
      }
      quotient.limbs_[j] = word;
    }
    quotient.size_ = m + 1;
    quotient.Trim();
    return std::any_of(u, u + n, [](uint64_t limb) { return limb != 0; });
  }

  void ShiftLeft(int64_t bits) {
    if (size_ == 0 || bits == 0) return;
    const int words = static_cast<int>(bits / 64);
    const int shift = static_cast<int>(bits % 64);
    limbs_[size_] = 0;
    for (int i = size_; i >= 0; --i) {
      const uint64_t high = limbs_[i] << shift;
      const uint64_t low = shift == 0 || i == 0 ? 0 : limbs_[i - 1] >> (64 - shift);
      limbs_[i + words] = high | low;
    }
    std::fill_n(limbs_, words, 0);
    size_ += words + 1;
    Trim();
  }

  void ShiftRight(int64_t bits) {
    const int words = static_cast<int>(std::min<int64_t>(bits / 64, size_));
    const int shift = static_cast<int>(bits % 64);
    const int size = size_ - words;
    for (int i = 0; i < size; ++i) {
      const uint64_t low = limbs_[i + words] >> shift;
      const uint64_t high = shift == 0 || i + 1 >= size ? 0 : limbs_[i + words + 1] << (64 - shift);
      limbs_[i] = low | high;
    }
    size_ = size;
    Trim();
  }

  bool Less(const Magnitude& other) const {
    if (size_ != other.size_) return size_ < other.size_;
    for (int i = size_ - 1; i >= 0; --i)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i];
    return false;
  }

  // this := this - other, for other <= this.
  void Subtract(const Magnitude& other) {
    uint64_t borrow = 0;
    for (int i = 0; i < size_; ++i) {
      const uint64_t term = i < other.size_ ? other.limbs_[i] : 0;
      const Wide difference = static_cast<Wide>(limbs_[i]) - term - borrow;
      limbs_[i] = static_cast<uint64_t>(difference);
      borrow = static_cast<uint64_t>(difference >> 64) & 1;  // the wrap leaves all ones above
    }
    Trim();
  }

 private:
  uint64_t LimbAt(int64_t index) const { return index < size_ ? limbs_[index] : 0; }

  // this := this x the factor of factorSize limbs, least significant first.
  void MultiplyByLimbs(const uint64_t* factor, int factorSize) {
    if (size_ == 0) return;
    uint64_t product[Limbs + 1];
    std::fill_n(product, size_ + factorSize, 0);
    for (int i = 0; i < size_; ++i) {
      uint64_t carry = 0;
      for (int j = 0; j < factorSize; ++j) {
        const Wide term = static_cast<Wide>(limbs_[i]) * factor[j] + product[i + j] + carry;
        product[i + j] = static_cast<uint64_t>(term);
        carry = static_cast<uint64_t>(term >> 64);
      }
      product[i + factorSize] = carry;
    }
    size_ += factorSize;
    std::copy_n(product, size_, limbs_);
    Trim();
  }

  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  int size_;
  uint64_t limbs_[Limbs + 1];
};

// q x 2^scale, for q of any length: exactly as it stands, or, where
// inexact, with something more below q's last bit, then of at least
// QuotientBits bits so that it is below the half of the result's last
// place. Rounded to nearest, ties to even, at the 64th bit for a normal
// result and at the denormal's last place, 2^-16445, for a tiny one; a
// result past the largest finite value is an infinity.
Extended RoundToExtended(uint16_t sign, const Magnitude& q, int64_t scale, bool inexact) {
  if (q.IsZero()) return {0, sign};
  const int64_t length = q.BitLength();
  const int64_t exponent = length - 1 + scale + Bias;  // biased, of the leading bit
  // The place within q of the result's last bit.
  const int64_t last = exponent >= 1 ? length - 64 : LowestPlace - scale;
  // The 64 bits below the last as a fraction of it, any bit lower still, or
  // what a quotient left over, gathered into the lowest.
  const uint64_t rest =
      q.WordAt(last - 64) | static_cast<uint64_t>(inexact || q.AnyBitBelow(last - 64));
  uint64_t significand = RoundToNearestEven(q.WordAt(last), rest);
  int64_t field = std::max<int64_t>(exponent, 0);
  if (exponent >= 1 && significand == 0) {
    significand = IntegerBit;  // rounded up to the next power of two
    ++field;
  } else if (exponent < 1 && (significand & IntegerBit) != 0) {
    field = 1;  // a denormal rounded up to the smallest normal
  }
  if (field >= SpecialExponent) return {IntegerBit, static_cast<uint16_t>(sign | SpecialExponent)};
  return {significand, static_cast<uint16_t>(sign | field)};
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
  if (digits.empty()) return {0, sign};
  if (digits.size() > DecimalDigitsLimit) {
    const std::string_view cut = digits.substr(DecimalDigitsLimit);
    more |= cut.find_first_not_of('0') != std::string_view::npos;
    power += static_cast<int64_t>(cut.size());
    digits = digits.substr(0, DecimalDigitsLimit);
  }
  const auto count = static_cast<int64_t>(digits.size());
  if (power + count - 1 > TopDecade)
    return {IntegerBit, static_cast<uint16_t>(sign | SpecialExponent)};
  if (power + count <= BottomDecade) return {0, sign};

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
    value.MultiplyByPowerOfFive(power);
    return RoundToExtended(sign, value, power, more);
  }

  Magnitude divisor(1);
  divisor.MultiplyByPowerOfFive(-power);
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
  value.MultiplyByPowerOfFive(k % PowerStride);
  const int index = k / PowerStride;
  int64_t dropped = 0;
  const Magnitude top = Magnitude::TopOfLargePower(index, dropped);
  if (dropped > 0) {
    Magnitude low(value);
    low.MultiplyBy(top);
    Magnitude high(low);
    high.Add(value);
    high.Subtract(Magnitude(1));
    const int64_t cut = low.BitLength() - QuotientBits;
    low.ShiftRight(cut);
    high.ShiftRight(cut);
    if (!low.Less(high)) return RoundToExtended(0, low, k + dropped + cut, true);
  }
  if (index > 0) value.MultiplyByLargePower(index);
  return RoundToExtended(0, value, k, false);
}
