// Unsigned 128-bit integers, for the products and quotients of 64-bit
// significands and limbs. Wide is the compiler's own where it has one (the
// 64-bit targets); the 32-bit ones (i386, armhf, armel, mipsel) have none,
// and take WideHalves: two 64-bit halves with the operators the number code
// uses, each exact modulo 2^128 as the compiler's type is.
#pragma once

#include <compare>
#include <concepts>
#include <cstdint>

class WideHalves {
 public:
  constexpr WideHalves() = default;
  // From any integer, as a conversion to the compiler's type does: a
  // negative one is taken modulo 2^128.
  template <std::integral T>
  constexpr WideHalves(T value)  // NOLINT(google-explicit-constructor)
      : high_(value < 0 ? ~uint64_t{0} : 0), low_(static_cast<uint64_t>(value)) {}
  constexpr WideHalves(uint64_t high, uint64_t low) : high_(high), low_(low) {}

  // The low bits, as a conversion from the compiler's type gives them.
  template <std::integral T>
  explicit constexpr operator T() const {
    return static_cast<T>(low_);
  }
  explicit constexpr operator bool() const { return (high_ | low_) != 0; }

  constexpr uint64_t High() const { return high_; }
  constexpr uint64_t Low() const { return low_; }

  friend constexpr WideHalves operator+(WideHalves a, WideHalves b) {
    const uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_), low};
  }
  friend constexpr WideHalves operator-(WideHalves a, WideHalves b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_), a.low_ - b.low_};
  }
  friend constexpr WideHalves operator*(WideHalves a, WideHalves b) {
    const WideHalves low = ProductOf(a.low_, b.low_);
    return {low.high_ + a.low_ * b.high_ + a.high_ * b.low_, low.low_};
  }
  friend constexpr WideHalves operator/(WideHalves a, WideHalves b) {
    WideHalves remainder;
    return Divide(a, b, remainder);
  }
  friend constexpr WideHalves operator%(WideHalves a, WideHalves b) {
    WideHalves remainder;
    Divide(a, b, remainder);
    return remainder;
  }
  friend constexpr WideHalves operator<<(WideHalves a, int places) {
    if (places == 0) return a;
    if (places >= 64) return {a.low_ << (places - 64), 0};
    return {a.high_ << places | a.low_ >> (64 - places), a.low_ << places};
  }
  friend constexpr WideHalves operator>>(WideHalves a, int places) {
    if (places == 0) return a;
    if (places >= 64) return {0, a.high_ >> (places - 64)};
    return {a.high_ >> places, a.low_ >> places | a.high_ << (64 - places)};
  }
  friend constexpr WideHalves operator|(WideHalves a, WideHalves b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  friend constexpr WideHalves operator&(WideHalves a, WideHalves b) {
    return {a.high_ & b.high_, a.low_ & b.low_};
  }
  friend constexpr WideHalves operator~(WideHalves a) { return {~a.high_, ~a.low_}; }
  friend constexpr bool operator==(WideHalves a, WideHalves b) {
    return a.high_ == b.high_ && a.low_ == b.low_;
  }
  friend constexpr auto operator<=>(WideHalves a, WideHalves b) {
    return a.high_ != b.high_ ? a.high_ <=> b.high_ : a.low_ <=> b.low_;
  }
  constexpr WideHalves& operator+=(WideHalves b) { return *this = *this + b; }
  constexpr WideHalves& operator-=(WideHalves b) { return *this = *this - b; }
  constexpr WideHalves& operator<<=(int places) { return *this = *this << places; }
  constexpr WideHalves& operator>>=(int places) { return *this = *this >> places; }
  constexpr WideHalves& operator|=(WideHalves b) { return *this = *this | b; }
  constexpr WideHalves& operator++() { return *this = *this + 1; }
  constexpr WideHalves& operator--() { return *this = *this - 1; }

 private:
  // The whole product of two 64-bit numbers, from their 32-bit halves.
  static constexpr WideHalves ProductOf(uint64_t a, uint64_t b) {
    const uint64_t a0 = a & 0xFFFFFFFF, a1 = a >> 32, b0 = b & 0xFFFFFFFF, b1 = b >> 32;
    const uint64_t low = a0 * b0;
    const uint64_t middle = a1 * b0 + (low >> 32);           // below 2^64
    const uint64_t other = a0 * b1 + (middle & 0xFFFFFFFF);  // below 2^64
    return {a1 * b1 + (middle >> 32) + (other >> 32), other << 32 | (low & 0xFFFFFFFF)};
  }

  static constexpr int LeadingZeros(uint64_t x) {
    int zeros = 0;
    for (uint64_t bit = uint64_t{1} << 63; bit != 0 && (x & bit) == 0; bit >>= 1) ++zeros;
    return zeros;
  }

  // (high, low) / divisor where high < divisor: Knuth's division in base
  // 2^32, two quotient digits, each estimated from the divisor's leading
  // digit and corrected at most twice (Hacker's Delight, divlu).
  static constexpr uint64_t DivideBelow(uint64_t high, uint64_t low, uint64_t divisor,
                                        uint64_t& remainder) {
    constexpr uint64_t Base = uint64_t{1} << 32;
    const int shift = LeadingZeros(divisor);
    divisor <<= shift;
    const uint64_t divisorHigh = divisor >> 32, divisorLow = divisor & 0xFFFFFFFF;
    const uint64_t top = high << shift | (shift == 0 ? 0 : low >> (64 - shift));
    const uint64_t rest = low << shift;
    const uint64_t restHigh = rest >> 32, restLow = rest & 0xFFFFFFFF;
    uint64_t q1 = top / divisorHigh, estimate = top - q1 * divisorHigh;
    while (q1 >= Base || q1 * divisorLow > Base * estimate + restHigh) {
      --q1;
      estimate += divisorHigh;
      if (estimate >= Base) break;
    }
    const uint64_t middle = top * Base + restHigh - q1 * divisor;
    uint64_t q0 = middle / divisorHigh;
    estimate = middle - q0 * divisorHigh;
    while (q0 >= Base || q0 * divisorLow > Base * estimate + restLow) {
      --q0;
      estimate += divisorHigh;
      if (estimate >= Base) break;
    }
    remainder = (middle * Base + restLow - q0 * divisor) >> shift;
    return q1 * Base + q0;
  }

  // The quotient, rounded down, and the remainder; a divisor of 2^64 or
  // more, which the number code never has, one bit at a time.
  static constexpr WideHalves Divide(WideHalves a, WideHalves b, WideHalves& remainder) {
    if (b.high_ == 0) {
      const uint64_t upper = a.high_ / b.low_;
      uint64_t rest = 0;
      const uint64_t lower = DivideBelow(a.high_ % b.low_, a.low_, b.low_, rest);
      remainder = WideHalves(rest);
      return {upper, lower};
    }
    WideHalves quotient;
    remainder = WideHalves();
    for (int bit = 127; bit >= 0; --bit) {
      remainder = remainder << 1 | ((a >> bit) & WideHalves(1));
      if (remainder >= b) {
        remainder -= b;
        quotient |= WideHalves(1) << bit;
      }
    }
    return quotient;
  }

  uint64_t high_ = 0;
  uint64_t low_ = 0;
};

#if defined(__SIZEOF_INT128__)
using Wide = unsigned __int128;
#else
using Wide = WideHalves;
#endif
