// The 80-bit extended format of the x87 in integer arithmetic: products,
// quotients, sums and differences rounded exactly as the x87 rounds them at
// 64-bit precision, to nearest with ties to even, with every exception
// masked. A tiny result is rounded once, straight to the denormal format
// (gradual underflow); a result beyond the range is an infinity; an invalid
// operation gives the x87's indefinite NaN, and a NaN operand is passed on
// as the x87 passes it on. The encodings that the x87 itself rejects
// (unnormals, pseudo-infinities, pseudo-NaNs) give the indefinite NaN as
// there, and pseudo-denormals count as the denormals they stand for.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstring>

// An extended number as the x87 stores it: the significand with its integer
// bit explicit at bit 63, then the sign at bit 15 and the exponent, biased
// by 16383, in the 15 bits below it. Exponent 0 holds zeros and denormals
// (a value of significand x 2^-16445), exponent 0x7FFF infinities and NaNs.
struct Extended {
  uint64_t significand;
  uint16_t signExponent;
};

// a x b, rounded to nearest, ties to even, for operands of every kind.
Extended ExtendedMulAnyKind(Extended a, Extended b);

// a / b, rounded to nearest, ties to even, for operands of every kind; a
// finite nonzero a over a zero b is an infinity. A divisor of 25 x 2^k,
// such as 100, takes a quicker way to the same result.
Extended ExtendedDivAnyKind(Extended a, Extended b);

// a + b, rounded to nearest, ties to even, for operands of every kind; an
// exact zero sum is +0 unless both terms are -0.
Extended ExtendedAddAnyKind(Extended a, Extended b);

// The same operations, taking the common case inline: both operands normal
// and the result normal, for a division a divisor of 25 x 2^k, for a sum
// terms less than 64 places apart. Everything else is handed to the
// operations above. In each, a significand with the bits below it is
// rounded to nearest, ties to even, by adding the carry out of those bits
// plus one half, and for a tie then clearing the last bit: of an odd
// significand, rounded up, it was set by the carry; of an even one, it is
// the carry itself taken back.

// a x b, rounded to nearest, ties to even: the 128-bit product of the
// significands, brought to bit 127 at most one place up, rounded to its top
// 64 bits.
inline Extended ExtendedMul(Extended a, Extended b) {
  constexpr uint64_t Half = uint64_t{1} << 63;
  const uint32_t ea = a.signExponent & 0x7FFFu;
  const uint32_t eb = b.signExponent & 0x7FFFu;
  const unsigned __int128 product = static_cast<unsigned __int128>(a.significand) * b.significand;
  const uint64_t high = static_cast<uint64_t>(product >> 64);
  const uint64_t low = static_cast<uint64_t>(product);
  const bool full = (high >> 63) != 0;
  uint64_t significand = full ? high : high << 1 | low >> 63;
  const uint64_t rest = full ? low : low << 1;
  uint64_t ignored;
  significand += __builtin_add_overflow(rest, Half, &ignored);
  significand &= ~static_cast<uint64_t>(rest == Half);
  const int32_t exponent = static_cast<int32_t>(ea + eb) - 16383 + full;
  const bool normal = ((a.significand & b.significand) >> 63 != 0) & (ea - 1 < 0x7FFEu) &
                      (eb - 1 < 0x7FFEu) & (static_cast<uint32_t>(exponent - 1) < 0x7FFEu) &
                      (significand != 0);
  if (normal) [[likely]] {
    const uint16_t sign = (a.signExponent ^ b.signExponent) & 0x8000;
    return {significand, static_cast<uint16_t>(sign | exponent)};
  }
  return ExtendedMulAnyKind(a, b);
}

// a / b, rounded to nearest, ties to even. Over a significand of 25 x 2^59,
// 16 x ma / 25 is ma times 16 x 2^128 / 25 rounded up, over 2^128: with 16
// x ma = 25 q + r, that product is q x 2^128 + (r x 2^128 + 4 ma) / 25, and
// 4 ma / 25, below 2^64 / 6, leaves q and the top 64 bits of the fraction,
// r x 2^64 / 25 rounded down, as they are (and doubled, for 32 x ma / 25
// where ma is below 25 x 2^59). Those bits are 0 exactly when r is and
// above one half exactly when r / 25 is; never one half, 25 being odd.
inline Extended ExtendedDiv(Extended a, Extended b) {
  constexpr uint64_t Half = uint64_t{1} << 63;
  constexpr uint64_t TwentyFive = 0xC800000000000000;
  constexpr uint64_t SixteenTwentyFifthsHigh = 0xA3D70A3D70A3D70A;
  constexpr uint64_t SixteenTwentyFifthsLow = 0x3D70A3D70A3D70A4;
  if (b.significand == TwentyFive) {
    const uint32_t ea = a.signExponent & 0x7FFFu;
    const uint32_t eb = b.signExponent & 0x7FFFu;
    const uint64_t ma = a.significand;
    const unsigned __int128 upper = static_cast<unsigned __int128>(ma) * SixteenTwentyFifthsHigh;
    const unsigned __int128 lower = static_cast<unsigned __int128>(ma) * SixteenTwentyFifthsLow;
    uint64_t fraction;
    const uint64_t whole = static_cast<uint64_t>(upper >> 64) +
                           __builtin_add_overflow(static_cast<uint64_t>(upper),
                                                  static_cast<uint64_t>(lower >> 64), &fraction);
    const uint32_t doubled = ma < TwentyFive;
    uint64_t significand = whole << doubled | (fraction >> 63 & doubled);
    const uint64_t rest = fraction << doubled;
    uint64_t ignored;
    significand += __builtin_add_overflow(rest, Half, &ignored);
    significand &= ~static_cast<uint64_t>(rest == Half);
    const int32_t exponent = static_cast<int32_t>(ea - eb - doubled) + 16383;
    const bool normal = (ma >> 63 != 0) & (ea - 1 < 0x7FFEu) & (eb - 1 < 0x7FFEu) &
                        (static_cast<uint32_t>(exponent - 1) < 0x7FFEu);
    if (normal) [[likely]] {
      const uint16_t sign = (a.signExponent ^ b.signExponent) & 0x8000;
      return {significand, static_cast<uint16_t>(sign | exponent)};
    }
  }
  return ExtendedDivAnyKind(a, b);
}

// a + b, rounded to nearest, ties to even: the term of the smaller
// magnitude shifted to the larger's places in two words, the high one added
// to or taken from the larger's significand, the low one below it.
inline Extended ExtendedAdd(Extended a, Extended b) {
  constexpr uint64_t Half = uint64_t{1} << 63;
  const uint32_t ea = a.signExponent & 0x7FFFu;
  const uint32_t eb = b.signExponent & 0x7FFFu;
  const bool swapped = ea < eb || (ea == eb && a.significand < b.significand);
  const Extended larger = swapped ? b : a;
  const Extended smaller = swapped ? a : b;
  const uint32_t distance = swapped ? eb - ea : ea - eb;
  const bool normal = ((a.significand & b.significand) >> 63 != 0) & (ea - 1 < 0x7FFEu) &
                      (eb - 1 < 0x7FFEu) & (distance < 64);
  if (normal) [[likely]] {
    const uint64_t high = smaller.significand >> distance;
    const uint64_t low = smaller.significand << (63 - distance) << 1;
    int32_t exponent = static_cast<int32_t>(swapped ? eb : ea);
    uint64_t significand;
    uint64_t rest;
    bool formed = true;
    if (((a.signExponent ^ b.signExponent) & 0x8000) == 0) {
      significand = larger.significand + high;
      rest = low;
      if (significand < high) {
        // A carry out of bit 63: one place down. Fewer than 64 places apart,
        // the low word's last bit is clear and nothing is lost.
        rest = significand << 63 | low >> 1;
        significand = significand >> 1 | Half;
        ++exponent;
      }
    } else {
      const bool borrow = __builtin_sub_overflow(uint64_t{0}, low, &rest);
      significand = larger.significand - high - borrow;
      if (distance >= 2) [[likely]] {
        // At least 2^62 is left: at most one place to go up.
        if ((significand & Half) == 0) [[unlikely]] {
          significand = significand << 1 | rest >> 63;
          rest <<= 1;
          --exponent;
        }
      } else {
        formed = significand != 0;  // else cancelled to the low word, or to nothing
        if (formed) {
          const int shift = __builtin_clzll(significand);
          significand = significand << shift | rest >> 1 >> (63 - shift);
          rest <<= shift;
          exponent -= shift;
        }
      }
    }
    uint64_t ignored;
    significand += __builtin_add_overflow(rest, Half, &ignored);
    significand &= ~static_cast<uint64_t>(rest == Half);
    if (formed & (static_cast<uint32_t>(exponent - 1) < 0x7FFEu) & (significand != 0)) [[likely]] {
      return {significand, static_cast<uint16_t>((larger.signExponent & 0x8000) | exponent)};
    }
  }
  return ExtendedAddAnyKind(a, b);
}

// a - b, rounded to nearest, ties to even: a + (-b), except that a NaN b is
// passed on with its own sign.
inline Extended ExtendedSub(Extended a, Extended b) {
  const bool nan = (b.signExponent & 0x7FFF) == 0x7FFF && (b.significand << 1) != 0;
  if (!nan) b.signExponent ^= 0x8000;
  return ExtendedAdd(a, b);
}

// amount x rate / 100 + amount, the product, the quotient and the sum each
// rounded to nearest, ties to even: the bits of ExtendedAdd(ExtendedDiv(
// ExtendedMul(amount, rate), 100), amount), all three in one for the
// accrual's loop. Its common case, every operand, product, quotient and sum
// normal and the quotient below the amount by 1 to 63 places, is taken
// without packing between the operations, and each choice there (whether
// the product has its top bit, whether the quotient is doubled, whether the
// sum carries or the difference loses a place) is a branch: the same way
// step after step in an accrual, and off the chain of dependent operations
// once predicted. Anything else takes the three operations in turn.
[[gnu::always_inline]] inline Extended ExtendedAccrualStep(Extended amount, Extended rate) {
  using Wide = unsigned __int128;
  constexpr uint64_t Half = uint64_t{1} << 63;
  constexpr uint64_t TwentyFive = 0xC800000000000000;
  constexpr uint64_t SixteenTwentyFifthsHigh = 0xA3D70A3D70A3D70A;
  constexpr uint64_t SixteenTwentyFifthsLow = 0x3D70A3D70A3D70A4;
  constexpr Extended Hundred = {TwentyFive, 0x4005};
  const uint32_t ea = amount.signExponent & 0x7FFFu;
  const uint32_t er = rate.signExponent & 0x7FFFu;
  const uint64_t ma = amount.significand;
  uint64_t ignored;

  // The product, as in ExtendedMul.
  const Wide product = static_cast<Wide>(ma) * rate.significand;
  const uint64_t high = static_cast<uint64_t>(product >> 64);
  const uint64_t low = static_cast<uint64_t>(product);
  const bool full = (high >> 63) != 0;
  uint64_t mp;
  uint64_t rest;
  if (__builtin_expect(full, 0)) {
    mp = high;
    rest = low;
  } else {
    mp = high << 1 | low >> 63;
    rest = low << 1;
  }
  mp += __builtin_add_overflow(rest, Half, &ignored);
  mp &= ~static_cast<uint64_t>(rest == Half);
  const int32_t ep = static_cast<int32_t>(ea + er) - 16383 + full;

  // The quotient by 100, as in ExtendedDiv.
  const Wide upper = static_cast<Wide>(mp) * SixteenTwentyFifthsHigh;
  const Wide lower = static_cast<Wide>(mp) * SixteenTwentyFifthsLow;
  uint64_t fraction;
  const uint64_t whole = static_cast<uint64_t>(upper >> 64) +
                         __builtin_add_overflow(static_cast<uint64_t>(upper),
                                                static_cast<uint64_t>(lower >> 64), &fraction);
  const bool doubled = mp < TwentyFive;
  uint64_t mq;
  if (__builtin_expect(doubled, 1)) {
    mq = whole << 1 | fraction >> 63;
    rest = fraction << 1;
  } else {
    mq = whole;
    rest = fraction;
  }
  // Never a tie here (see ExtendedDiv): the carry of rest + one half alone.
  mq += __builtin_add_overflow(rest, Half, &ignored);
  const int32_t eq = ep - 6 - doubled;

  // The sum, as in ExtendedAdd, of the amount and a quotient distance
  // places below it; the quotient has the amount's sign exactly when the
  // rate is positive.
  const int32_t distance = static_cast<int32_t>(ea) - eq;
  bool normal = ((ma & rate.significand) >> 63 != 0) & (ea - 1 < 0x7FFEu) & (er - 1 < 0x7FFEu) &
                (static_cast<uint32_t>(ep - 1) < 0x7FFEu) & (mp != 0) &
                (static_cast<uint32_t>(eq - 1) < 0x7FFEu) &
                (static_cast<uint32_t>(distance - 1) < 63u);
  const uint32_t shift = static_cast<uint32_t>(distance) & 63;
  int32_t exponent = static_cast<int32_t>(ea);
  uint64_t significand;
  if ((rate.signExponent & 0x8000) == 0) {
    const uint64_t aligned = mq >> shift;
    const uint64_t below = mq << (63 - shift) << 1;
    significand = ma + aligned;
    rest = below;
    if (significand < aligned) {
      // A carry out of bit 63: one place down; the low word's last bit is
      // clear, nothing is lost.
      rest = significand << 63 | below >> 1;
      significand = significand >> 1 | Half;
      ++exponent;
    }
  } else {
    const uint64_t aligned = mq >> shift;
    const uint64_t below = mq << (63 - shift) << 1;
    const bool borrow = __builtin_sub_overflow(uint64_t{0}, below, &rest);
    significand = ma - aligned - borrow;
    if ((significand & Half) == 0) {
      if (__builtin_expect(shift >= 2, 1)) {
        // At least 2^62 is left: one place up.
        significand = significand << 1 | rest >> 63;
        rest <<= 1;
        --exponent;
      } else {
        normal &= significand != 0;  // else cancelled to the low word, or to nothing
        const int places = __builtin_clzll(significand | 1);
        significand = significand << places | rest >> 1 >> (63 - places);
        rest <<= places;
        exponent -= places;
      }
    }
  }
  significand += __builtin_add_overflow(rest, Half, &ignored);
  significand &= ~static_cast<uint64_t>(rest == Half);
  normal &= (static_cast<uint32_t>(exponent - 1) < 0x7FFEu) & (significand != 0);
  if (normal) [[likely]] {
    return {significand, static_cast<uint16_t>((amount.signExponent & 0x8000) | exponent)};
  }
  return ExtendedAdd(ExtendedDiv(ExtendedMul(amount, rate), Hundred), amount);
}

// The value of an integer, exactly (64 bits of significand hold them all).
Extended ExtendedFromInt64(int64_t value);
Extended ExtendedFromUint64(uint64_t value);

// False for the infinities and NaNs, where an overflow ends up.
inline bool ExtendedIsFinite(Extended x) {
  return (x.signExponent & 0x7FFF) != 0x7FFF;
}

// Numeric comparisons as the x87 makes them: +0 equals -0, and a NaN or an
// encoding the x87 rejects is unordered, neither equal to nor less than
// anything, itself included.
bool ExtendedEqual(Extended a, Extended b);
bool ExtendedLess(Extended a, Extended b);

// All 80 bits alike: -0 and +0 differ, a NaN is the same as itself.
inline bool ExtendedSameBits(Extended a, Extended b) {
  return a.significand == b.significand && a.signExponent == b.signExponent;
}

#if LDBL_MANT_DIG == 64
// The same ten bytes as the hardware's long double.
inline long double ExtendedToLongDouble(Extended x) {
  long double value = 0;
  std::memcpy(&value, &x.significand, sizeof x.significand);
  std::memcpy(reinterpret_cast<unsigned char*>(&value) + sizeof x.significand, &x.signExponent,
              sizeof x.signExponent);
  return value;
}

inline Extended ExtendedFromLongDouble(long double value) {
  Extended x;
  std::memcpy(&x.significand, &value, sizeof x.significand);
  std::memcpy(&x.signExponent,
              reinterpret_cast<const unsigned char*>(&value) + sizeof x.significand,
              sizeof x.signExponent);
  return x;
}
#endif
