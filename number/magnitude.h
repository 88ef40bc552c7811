// The exact integers of the decimal conversions (number/decimal.cpp), and
// how long they get: of up to a fixed number of 64-bit words, held whole on
// the stack, with the few operations the conversions do on them.
#pragma once

#include <algorithm>
#include <cstdint>

#include "number/decimal_range.h"
#include "number/wide.h"

// Bits of a quotient: the 64 of a significand, the half below and one more,
// so that only what is left over is needed besides to round it.
inline constexpr int QuotientBits = 66;
// The largest power of five a quotient is taken by: digits of
// DecimalDigitsLimit with their last at the place of 10^-n, n as large as
// it gets before the value is below BottomDecade.
inline constexpr int64_t LargestDivisorFives = DecimalDigitsLimit - 1 - BottomDecade;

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
  // The size limbs given, least significant first, the top one not 0.
  Magnitude(const uint64_t* limbs, int size) : size_(size) { std::copy_n(limbs, size, limbs_); }
  // The words in use alone.
  Magnitude(const Magnitude& other) : size_(other.size_) {
    std::copy_n(other.limbs_, size_, limbs_);
  }
  Magnitude& operator=(const Magnitude&) = delete;

  bool IsZero() const { return size_ == 0; }

  int BitLength() const { return size_ == 0 ? 0 : 64 * size_ - __builtin_clzll(limbs_[size_ - 1]); }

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

  void MultiplyBy(const Magnitude& factor) { MultiplyBy(factor.limbs_, factor.size_); }

  // this := this x the factor of factorSize limbs, least significant first.
  void MultiplyBy(const uint64_t* factor, int factorSize) {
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

  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  int size_;
  uint64_t limbs_[Limbs + 1];
};
