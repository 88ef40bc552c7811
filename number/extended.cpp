#include "number/extended.h"

#include "number/extended_format.h"
#include "number/wide.h"

// The operations for operands of every kind. Each takes both operands
// normal by the shortest way; zeros, denormals, infinities and NaNs go the
// longer way through their kinds. Either way a finite result is formed as
// a significand of 64 bits with the bits below it, exact or sticky, and an
// exponent of any size, and rounded and packed in one place, RoundAndPack.

using namespace extended_format;

namespace {


constexpr uint64_t QuietBit = uint64_t{1} << 62;
// The x87's answer to an invalid operation: negative, quiet, no payload.
constexpr Extended Indefinite = {0xC000000000000000, 0xFFFF};

enum class Kind { Zero, Finite, Infinity, NaN, Rejected };

Kind KindOf(Extended x) {
  const int32_t exponent = x.signExponent & ExponentMask;
  const bool integerBit = (x.significand & IntegerBit) != 0;
  if (exponent == SpecialExponent) {
    if (!integerBit) return Kind::Rejected;
    return (x.significand << 1) == 0 ? Kind::Infinity : Kind::NaN;
  }
  if (exponent == 0) return x.significand == 0 ? Kind::Zero : Kind::Finite;
  return integerBit ? Kind::Finite : Kind::Rejected;
}

// A finite nonzero operand with its integer bit brought to bit 63; a
// denormal's exponent then goes below 1.
struct Normalised {
  uint16_t sign;
  int32_t exponent;
  uint64_t significand;
};

Normalised Normalise(Extended x) {
  Normalised n{static_cast<uint16_t>(x.signExponent & SignBit), x.signExponent & ExponentMask,
               x.significand};
  if (n.exponent == 0) {
    const int shift = __builtin_clzll(n.significand);
    n.significand <<= shift;
    n.exponent = 1 - shift;
  }
  return n;
}

// Of two operands at least one of which is a NaN, the NaN passed on, made
// quiet: of two NaNs the one with the larger significand, of equal ones the
// positive one.
Extended PassOnNaN(Extended a, Extended b) {
  Extended chosen;
  if (KindOf(a) != Kind::NaN) {
    chosen = b;
  } else if (KindOf(b) != Kind::NaN) {
    chosen = a;
  } else if (a.significand != b.significand) {
    chosen = a.significand > b.significand ? a : b;
  } else {
    chosen = (a.signExponent & SignBit) == 0 ? a : b;
  }
  chosen.significand |= QuietBit;
  return chosen;
}

Extended MultiplyNormalised(uint16_t sign, Normalised a, Normalised b) {
  const Wide product = static_cast<Wide>(a.significand) * b.significand;
  uint64_t high = static_cast<uint64_t>(product >> 64);
  uint64_t low = static_cast<uint64_t>(product);
  // A product below 2^127 goes one place up.
  const uint64_t up = (high >> 63) ^ 1;
  high = high << up | (low >> 63 & up);
  low <<= up;
  return RoundAndPack(sign, a.exponent + b.exponent - Bias + static_cast<int32_t>(up ^ 1), high,
                      low);
}

// The quotient and remainder of (high, low) / divisor, which has to be
// below 2^64: high < divisor.
void DivideWide(uint64_t high, uint64_t low, uint64_t divisor, uint64_t& quotient,
                uint64_t& remainder) {
#if defined(__x86_64__)
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor) : "cc");
#else
  const Wide dividend = static_cast<Wide>(high) << 64 | low;
  quotient = static_cast<uint64_t>(dividend / divisor);
  remainder = static_cast<uint64_t>(dividend % divisor);
#endif
}

// The significand quotient is one in [1/2, 2): scaled to 64 bits, with the
// remainder telling whether the rest is zero, below or above one half.
Extended DivideNormalised(uint16_t sign, Normalised a, Normalised b) {
  const uint64_t ma = a.significand;
  const uint64_t mb = b.significand;
  int32_t exponent = a.exponent - b.exponent + Bias;
  uint64_t quotient;
  uint64_t rest;
  if (mb == TwentyFive) {
    uint64_t fraction;
    const uint64_t whole = SixteenTwentyFifthsOf(ma, fraction);
    // Below 25 x 2^59 the quotient is 32 ma / 25, one place lower.
    const uint64_t doubled = ma < TwentyFive;
    quotient = whole << doubled | (fraction >> 63 & doubled);
    rest = fraction << doubled;
    exponent -= static_cast<int32_t>(doubled);
  } else {
    uint64_t remainder;
    if (ma >= mb) {
      DivideWide(ma >> 1, ma << 63, mb, quotient, remainder);
    } else {
      DivideWide(ma, 0, mb, quotient, remainder);
      --exponent;
    }
    // Twice the remainder against mb, with no overflow. It is never equal:
    // 2 x remainder = mb would make 2^64 x ma or 2^65 x ma an odd multiple
    // of mb, which is below 2^64.
    rest = remainder == 0 ? 0 : remainder < mb - remainder ? 1 : Half | 1;
  }
  return RoundAndPack(sign, exponent, quotient, rest);
}

// The terms in any order; the larger magnitude is taken first, so that a
// difference is never negative. The smaller term is aligned to it in two
// words: the high one at the larger's places, the low one below them, with
// bits shifted out past that gathered into its bit 0 (64 bits of guard
// above it keep the rounding of sums and differences alike exact).
Extended AddNormalised(Normalised a, Normalised b) {
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    const Normalised t = a;
    a = b;
    b = t;
  }
  const uint32_t distance = static_cast<uint32_t>(a.exponent - b.exponent);
  uint64_t high = 0;
  uint64_t low = 1;
  if (distance < 64) [[likely]] {
    high = b.significand >> distance;
    low = b.significand << (63 - distance) << 1;
  } else if (distance < 128) {
    const uint64_t lost = b.significand << (127 - distance) << 1;
    low = b.significand >> (distance - 64) | (lost != 0);
  }
  int32_t exponent = a.exponent;
  uint64_t significand;
  uint64_t rest;
  if (a.sign == b.sign) {
    significand = a.significand + high;
    rest = low;
    if (significand < high) {
      // A carry out of bit 63: one place down, the bit shifted out kept.
      rest = significand << 63 | low >> 1 | (low & 1);
      significand = significand >> 1 | IntegerBit;
      ++exponent;
    }
  } else {
    rest = 0 - low;
    significand = a.significand - high - (low != 0);
    if (significand == 0) {
      // Cancelled to the low word, or to nothing.
      if (rest == 0) return Zero(0);
      significand = rest;
      rest = 0;
      exponent -= 64;
    }
    const int shift = __builtin_clzll(significand);
    significand = significand << shift | rest >> 1 >> (63 - shift);
    rest <<= shift;
    exponent -= shift;
  }
  return RoundAndPack(a.sign, exponent, significand, rest);
}

// A NaN, or an encoding the x87 rejects.
bool Unordered(Extended x) {
  const Kind kind = KindOf(x);
  return kind == Kind::NaN || kind == Kind::Rejected;
}

// The result of an operation on a NaN or an encoding the x87 rejects: the
// indefinite NaN for a rejected operand, else the NaN passed on.
Extended UnorderedResult(Extended a, Extended b) {
  if (KindOf(a) == Kind::Rejected || KindOf(b) == Kind::Rejected) return Indefinite;
  return PassOnNaN(a, b);
}

Extended MultiplySpecial(Extended a, Extended b) {
  if (Unordered(a) || Unordered(b)) return UnorderedResult(a, b);
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  const uint16_t sign = (a.signExponent ^ b.signExponent) & SignBit;
  if (ka == Kind::Infinity || kb == Kind::Infinity) {
    return ka == Kind::Zero || kb == Kind::Zero ? Indefinite : Infinity(sign);
  }
  if (ka == Kind::Zero || kb == Kind::Zero) return Zero(sign);
  return MultiplyNormalised(sign, Normalise(a), Normalise(b));
}

Extended DivideSpecial(Extended a, Extended b) {
  if (Unordered(a) || Unordered(b)) return UnorderedResult(a, b);
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  const uint16_t sign = (a.signExponent ^ b.signExponent) & SignBit;
  if (ka == Kind::Infinity) return kb == Kind::Infinity ? Indefinite : Infinity(sign);
  if (kb == Kind::Infinity) return Zero(sign);
  if (ka == Kind::Zero) return kb == Kind::Zero ? Indefinite : Zero(sign);
  if (kb == Kind::Zero) return Infinity(sign);
  return DivideNormalised(sign, Normalise(a), Normalise(b));
}

Extended AddSpecial(Extended a, Extended b) {
  if (Unordered(a) || Unordered(b)) return UnorderedResult(a, b);
  const Kind ka = KindOf(a);
  const Kind kb = KindOf(b);
  const uint16_t sa = a.signExponent & SignBit;
  const uint16_t sb = b.signExponent & SignBit;
  if (ka == Kind::Infinity) return kb == Kind::Infinity && sa != sb ? Indefinite : a;
  if (kb == Kind::Infinity) return b;
  if (ka == Kind::Zero && kb == Kind::Zero) return Zero(sa & sb);
  // A zero term leaves the other as it is, though a pseudo-denormal comes
  // out as the normal it stands for.
  if (ka == Kind::Zero || kb == Kind::Zero) {
    const Normalised n = Normalise(ka == Kind::Zero ? b : a);
    return RoundAndPack(n.sign, n.exponent, n.significand, 0);
  }
  return AddNormalised(Normalise(a), Normalise(b));
}

// A whole number below 2^64 with a sign, exactly.
Extended FromMagnitude(uint16_t sign, uint64_t magnitude) {
  if (magnitude == 0) return Zero(sign);
  const int shift = __builtin_clzll(magnitude);
  return {magnitude << shift, static_cast<uint16_t>(sign | (Bias + 63 - shift))};
}

// The magnitude of a number the comparisons can order, as one integer that
// grows with it: exponent, then significand (a pseudo-denormal has the
// exponent of the normal it equals).
Wide OrderOf(Extended x) {
  int32_t exponent = x.signExponent & ExponentMask;
  if (exponent == 0 && (x.significand & IntegerBit) != 0) exponent = 1;
  return static_cast<Wide>(exponent) << 64 | x.significand;
}

}  // namespace

Extended ExtendedMulAnyKind(Extended a, Extended b) {
  if (!BothNormal(a, b)) return MultiplySpecial(a, b);
  return MultiplyNormalised((a.signExponent ^ b.signExponent) & SignBit, Normalise(a),
                            Normalise(b));
}

Extended ExtendedDivAnyKind(Extended a, Extended b) {
  if (!BothNormal(a, b)) return DivideSpecial(a, b);
  return DivideNormalised((a.signExponent ^ b.signExponent) & SignBit, Normalise(a), Normalise(b));
}

Extended ExtendedAddAnyKind(Extended a, Extended b) {
  if (!BothNormal(a, b)) return AddSpecial(a, b);
  return AddNormalised(Normalise(a), Normalise(b));
}

Extended ExtendedFromInt64(int64_t value) {
  const uint64_t bits = static_cast<uint64_t>(value);
  return value < 0 ? FromMagnitude(SignBit, 0 - bits) : FromMagnitude(0, bits);
}

Extended ExtendedFromUint64(uint64_t value) {
  return FromMagnitude(0, value);
}

bool ExtendedEqual(Extended a, Extended b) {
  if (Unordered(a) || Unordered(b)) return false;
  const Wide oa = OrderOf(a);
  const Wide ob = OrderOf(b);
  if (oa == 0 && ob == 0) return true;
  return oa == ob && (a.signExponent & SignBit) == (b.signExponent & SignBit);
}

bool ExtendedLess(Extended a, Extended b) {
  if (Unordered(a) || Unordered(b)) return false;
  const Wide oa = OrderOf(a);
  const Wide ob = OrderOf(b);
  if (oa == 0 && ob == 0) return false;
  const bool negativeA = (a.signExponent & SignBit) != 0;
  const bool negativeB = (b.signExponent & SignBit) != 0;
  if (negativeA != negativeB) return negativeA;
  return negativeA ? ob < oa : oa < ob;
}
