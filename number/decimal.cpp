#include "number/decimal.h"

#include <algorithm>

using namespace extended_format;

// Every value is held as an exact integer q and a power of two: q x
// 2^scale. A product of the digits and a power of five is exact as it
// stands; a quotient by a power of five is taken to QuotientBits bits, with
// whether anything was left over. Either is then rounded once, in one place.

namespace {

using Wide = unsigned __int128;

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

  void MultiplyByPowerOfFive(int64_t n) {
    for (; n >= FivesInAWord; n -= FivesInAWord) MultiplyAdd(PowerOf(5, FivesInAWord), 0);
    MultiplyAdd(PowerOf(5, static_cast<int>(n)), 0);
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

  // this := 2 x this + bit.
  void Double(bool bit) {
    uint64_t carry = bit;
    for (int i = 0; i < size_; ++i) {
      const uint64_t next = limbs_[i] >> 63;
      limbs_[i] = limbs_[i] << 1 | carry;
      carry = next;
    }
    if (carry != 0) limbs_[size_++] = carry;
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
  // Long division a bit at a time: the leading bits that are below the
  // divisor at once, then one quotient bit for each bit after them.
  const int64_t steps = value.BitLength() - (divisor.BitLength() - 1);
  Magnitude remainder = value;
  remainder.ShiftRight(steps);
  Magnitude quotient(0);
  for (int64_t place = steps - 1; place >= 0; --place) {
    remainder.Double(value.Bit(place));
    const bool fits = !remainder.Less(divisor);
    if (fits) remainder.Subtract(divisor);
    quotient.Double(fits);
  }
  return RoundToExtended(sign, quotient, power - shift, more || !remainder.IsZero());
}

// Rounded once to the nearest extended number, ties to even, from 5^k x
// 2^k as it stands.
Extended ExtendedPowerOfTen(int k) {
  Magnitude value(1);
  value.MultiplyByPowerOfFive(k);
  return RoundToExtended(0, value, k, false);
}
