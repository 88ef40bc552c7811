// The software type's operations, taking the common case inline: both
// operands normal and the result normal, for a division a divisor of 25 x
// 2^k, for a sum terms less than 64 places apart. Everything else is handed
// to the operations for every kind (number/extended.h), whose results these
// are to the last bit.
#pragma once

#include <cstdint>

#include "number/extended.h"
#include "number/extended_format.h"
#include "number/wide.h"

namespace extended_format {

// significand + high, with low below it, the bits of a term fewer than 64
// places below the significand's: on a carry out of bit 63, one place down
// (low's last bit is then clear, and nothing is lost). rest is what lies
// below the sum's last bit.
[[gnu::always_inline]] inline void AddAligned(uint64_t& significand, uint64_t& rest,
                                              int32_t& exponent, uint64_t high, uint64_t low) {
  significand += high;
  rest = low;
  if (significand < high) {
    rest = significand << 63 | low >> 1;
    significand = significand >> 1 | IntegerBit;
    ++exponent;
  }
}

}  // namespace extended_format

// a x b, rounded to nearest, ties to even: the 128-bit product of the
// significands, brought to bit 127 at most one place up, rounded to its top
// 64 bits.
inline Extended ExtendedMul(Extended a, Extended b) {
  using namespace extended_format;
  const uint32_t ea = a.signExponent & ExponentMask;
  const uint32_t eb = b.signExponent & ExponentMask;
  const Wide product = static_cast<Wide>(a.significand) * b.significand;
  const uint64_t high = static_cast<uint64_t>(product >> 64);
  const uint64_t low = static_cast<uint64_t>(product);
  const bool full = (high >> 63) != 0;
  const uint64_t significand =
      RoundToNearestEven(full ? high : high << 1 | low >> 63, full ? low : low << 1);
  const int32_t exponent = static_cast<int32_t>(ea + eb) - Bias + full;
  if (BothNormal(a, b) & IsNormalExponent(exponent) & (significand != 0)) [[likely]] {
    const uint16_t sign = (a.signExponent ^ b.signExponent) & SignBit;
    return {significand, static_cast<uint16_t>(sign | exponent)};
  }
  return ExtendedMulAnyKind(a, b);
}

// a / b, rounded to nearest, ties to even; the common case is a divisor of
// 25 x 2^k, such as 100. Over a significand of 25 x 2^59, 16 x ma / 25, or
// 32 x ma / 25 where ma is below 25 x 2^59: never a tie, and never rounded
// up past 2^64.
inline Extended ExtendedDiv(Extended a, Extended b) {
  using namespace extended_format;
  if (b.significand == TwentyFive) {
    const uint32_t ea = a.signExponent & ExponentMask;
    const uint32_t eb = b.signExponent & ExponentMask;
    const uint64_t ma = a.significand;
    uint64_t fraction;
    const uint64_t whole = SixteenTwentyFifthsOf(ma, fraction);
    const uint32_t doubled = ma < TwentyFive;
    const uint64_t rest = fraction << doubled;
    if (rest == Half) __builtin_unreachable();  // never a tie (SixteenTwentyFifthsOf)
    const uint64_t significand =
        RoundToNearestEven(whole << doubled | (fraction >> 63 & doubled), rest);
    const int32_t exponent = static_cast<int32_t>(ea - eb - doubled) + Bias;
    if (BothNormal(a, b) & IsNormalExponent(exponent)) [[likely]] {
      const uint16_t sign = (a.signExponent ^ b.signExponent) & SignBit;
      return {significand, static_cast<uint16_t>(sign | exponent)};
    }
  }
  return ExtendedDivAnyKind(a, b);
}

// a + b, rounded to nearest, ties to even: the term of the smaller magnitude
// shifted to the larger's places in two words, the high one added to or
// taken from the larger's significand, the low one below it.
inline Extended ExtendedAdd(Extended a, Extended b) {
  using namespace extended_format;
  const uint32_t ea = a.signExponent & ExponentMask;
  const uint32_t eb = b.signExponent & ExponentMask;
  const bool swapped = ea < eb || (ea == eb && a.significand < b.significand);
  const Extended larger = swapped ? b : a;
  const Extended smaller = swapped ? a : b;
  const uint32_t distance = swapped ? eb - ea : ea - eb;
  if (BothNormal(a, b) & (distance < 64)) [[likely]] {
    const uint64_t high = smaller.significand >> distance;
    const uint64_t low = smaller.significand << (63 - distance) << 1;
    int32_t exponent = static_cast<int32_t>(swapped ? eb : ea);
    uint64_t significand;
    uint64_t rest;
    bool formed = true;
    if (((a.signExponent ^ b.signExponent) & SignBit) == 0) {
      significand = larger.significand;
      AddAligned(significand, rest, exponent, high, low);
    } else {
      const bool borrow = __builtin_sub_overflow(uint64_t{0}, low, &rest);
      significand = larger.significand - high - borrow;
      if (distance >= 2) [[likely]] {
        // At least 2^62 is left: at most one place to go up.
        if ((significand & IntegerBit) == 0) [[unlikely]] {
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
    significand = RoundToNearestEven(significand, rest);
    if (formed & IsNormalExponent(exponent) & (significand != 0)) [[likely]] {
      return {significand, static_cast<uint16_t>((larger.signExponent & SignBit) | exponent)};
    }
  }
  return ExtendedAddAnyKind(a, b);
}

// a - b, rounded to nearest, ties to even: a + (-b), except that a NaN b is
// passed on with its own sign. For the tests and the fuzzers.
inline Extended ExtendedSub(Extended a, Extended b) {
  using namespace extended_format;
  const bool nan = (b.signExponent & ExponentMask) == SpecialExponent && (b.significand << 1) != 0;
  if (!nan) b.signExponent ^= SignBit;
  return ExtendedAdd(a, b);
}

// amount x rate / 100 + amount, the product, the quotient and the sum each
// rounded to nearest, ties to even: the bits of ExtendedAdd(ExtendedDiv(
// ExtendedMul(amount, rate), 100), amount), all three in one for the
// accrual's loop. The common case, every operand, product, quotient and sum
// normal and the quotient below the amount by 1 to 63 places, is taken
// without packing between the operations, and each choice there (whether
// the product has its top bit, whether the quotient is doubled, whether the
// sum carries or the difference loses a place) is a branch: the same way
// step after step in an accrual, and off the chain of dependent operations
// once predicted. Anything else takes the three operations in turn.
[[gnu::always_inline]] inline Extended ExtendedAccrualStep(Extended amount, Extended rate) {
  using namespace extended_format;
  const uint32_t ea = amount.signExponent & ExponentMask;
  const uint32_t er = rate.signExponent & ExponentMask;
  const uint64_t ma = amount.significand;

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
  mp = RoundToNearestEven(mp, rest);
  const int32_t ep = static_cast<int32_t>(ea + er) - Bias + full;

  // The quotient by 100, as in ExtendedDiv.
  uint64_t fraction;
  const uint64_t whole = SixteenTwentyFifthsOf(mp, fraction);
  const bool doubled = mp < TwentyFive;
  // The exponent is taken down in the doubling's own branch, which keeps
  // the choice off the chain that leads to the sum's alignment.
  uint64_t mq;
  int32_t eq = ep - (HundredExponent - Bias);
  if (__builtin_expect(doubled, 1)) {
    mq = whole << 1 | fraction >> 63;
    rest = fraction << 1;
    --eq;
  } else {
    mq = whole;
    rest = fraction;
  }
  if (rest == Half) __builtin_unreachable();  // never a tie, as in ExtendedDiv
  mq = RoundToNearestEven(mq, rest);

  // The sum, as in ExtendedAdd, of the amount and a quotient distance
  // places below it; the quotient has the amount's sign exactly when the
  // rate is positive.
  const int32_t distance = static_cast<int32_t>(ea) - eq;
  bool normal = BothNormal(amount, rate) & IsNormalExponent(ep) & (mp != 0) & IsNormalExponent(eq) &
                (static_cast<uint32_t>(distance - 1) < 63u);
  const uint32_t shift = static_cast<uint32_t>(distance) & 63;
  int32_t exponent = static_cast<int32_t>(ea);
  uint64_t significand;
  const uint64_t aligned = mq >> shift;
  const uint64_t below = mq << (63 - shift) << 1;
  if ((rate.signExponent & SignBit) == 0) {
    significand = ma;
    AddAligned(significand, rest, exponent, aligned, below);
  } else {
    const bool borrow = __builtin_sub_overflow(uint64_t{0}, below, &rest);
    significand = ma - aligned - borrow;
    if ((significand & IntegerBit) == 0) {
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
  significand = RoundToNearestEven(significand, rest);
  normal &= IsNormalExponent(exponent) & (significand != 0);
  if (normal) [[likely]] {
    return {significand, static_cast<uint16_t>((amount.signExponent & SignBit) | exponent)};
  }
  return ExtendedAdd(ExtendedDiv(ExtendedMul(amount, rate), Hundred), amount);
}
