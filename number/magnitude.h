// The exact integers of the decimal conversions' last resort (number/
// decimal.cpp), and how long they get: a value's digits, or the edge it is
// held against times a power of five, each of up to a fixed number of
// 64-bit words, held whole on the stack, with the few operations that
// building and comparing them takes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "number/decimal_range.h"
#include "number/wide.h"

// Bits of a whole number below 10^digits, and of 5^n, at most: from log2 10
// < 3.32193 and log2 5 < 2.32193.
constexpr int64_t BitsBelowPowerOfTen(int64_t digits) {
  return digits * 332193 / 100000 + 1;
}
constexpr int64_t BitsOfPowerOfFive(int64_t n) {
  return n * 232193 / 100000 + 1;
}

// The largest power of five a rounding edge is multiplied by: digits of
// DecimalDigitsLimit with their last at the place of 10^-n, n as large as
// it gets before the value is below 10^BottomDecade.
inline constexpr int64_t LargestEdgeFives = DecimalDigitsLimit - 1 - BottomDecade;

// The longest numbers held: the digits read as one integer, below
// 10^DecimalDigitsLimit; their product with a power of five, below
// 10^(TopDecade + 1) where it does not overflow; and a rounding edge's odd
// number, below 2^65, times 5^LargestEdgeFives. Of two numbers compared one
// is shifted only as far as the other's length.
inline constexpr int64_t LongestBits =
    std::max({BitsBelowPowerOfTen(DecimalDigitsLimit), BitsBelowPowerOfTen(TopDecade + 1),
              65 + BitsOfPowerOfFive(LargestEdgeFives)});

// An unsigned integer of up to Limbs x 64 bits, least significant word
// first; a shift to the left uses one word more.
class Magnitude {
 public:
  static constexpr int Limbs = static_cast<int>((LongestBits + 63) / 64);

  explicit Magnitude(uint64_t value) : size_(value != 0) { limbs_[0] = value; }
  Magnitude(const Magnitude&) = delete;
  Magnitude& operator=(const Magnitude&) = delete;

  int64_t BitLength() const {
    return size_ == 0 ? 0 : 64 * int64_t{size_} - __builtin_clzll(limbs_[size_ - 1]);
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

  // this := this x 2^bits, for bits of 0 or more.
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

  // -1, 0 or 1 as this is less than, equal to or greater than other.
  int Compare(const Magnitude& other) const {
    if (size_ != other.size_) return size_ < other.size_ ? -1 : 1;
    for (int i = size_ - 1; i >= 0; --i)
      if (limbs_[i] != other.limbs_[i]) return limbs_[i] < other.limbs_[i] ? -1 : 1;
    return 0;
  }

 private:

  void Trim() {
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

  int size_;
  uint64_t limbs_[Limbs + 1];
};
