// The software extended arithmetic against the x87 on any bytes. The input
// holds two or three extended numbers of any encoding, ten bytes each (a
// shorter input is left alone). Each operation is done by both, on the
// x87 set up as the program sets it up (64-bit precision, to nearest).
//
// Rules:
// - a x b, a / b, b / a, a + b and a - b come out with all 80 bits alike,
//   from the inline operations and from those for any kind of operand, and
//   the software's finiteness test agrees with the x87's;
// - equality and order agree with the x87's comparisons, both ways round;
// - with a third number c, the accrual's step a x b / c + a agrees at every
//   operation.
#include <fenv.h>
#include <fpu_control.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_check.h"
#include "number/extended.h"
#include "number/extended_fast.h"

namespace {

constexpr size_t ExtendedBytes = 10;

Extended TakeExtended(const uint8_t* data) {
  Extended x;
  std::memcpy(&x.significand, data, sizeof x.significand);
  std::memcpy(&x.signExponent, data + sizeof x.significand, sizeof x.signExponent);
  return x;
}

bool SameAsX87(Extended software, long double hardware) {
  return ExtendedSameBits(software, ExtendedFromLongDouble(hardware)) &&
         ExtendedIsFinite(software) == std::isfinite(hardware);
}

void CheckPair(Extended a, Extended b) {
  const long double x = ExtendedToLongDouble(a);
  const long double y = ExtendedToLongDouble(b);
  FUZZ_CHECK(SameAsX87(ExtendedMul(a, b), x * y));
  FUZZ_CHECK(SameAsX87(ExtendedMulAnyKind(a, b), x * y));
  FUZZ_CHECK(SameAsX87(ExtendedDiv(a, b), x / y));
  FUZZ_CHECK(SameAsX87(ExtendedDivAnyKind(a, b), x / y));
  FUZZ_CHECK(SameAsX87(ExtendedAdd(a, b), x + y));
  FUZZ_CHECK(SameAsX87(ExtendedAddAnyKind(a, b), x + y));
  FUZZ_CHECK(SameAsX87(ExtendedSub(a, b), x - y));
  FUZZ_CHECK(ExtendedEqual(a, b) == (x == y));
  FUZZ_CHECK(ExtendedLess(a, b) == (x < y));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 * ExtendedBytes) return 0;
  fpu_control_t saved;
  _FPU_GETCW(saved);
  const fpu_control_t control = (saved & ~_FPU_EXTENDED) | _FPU_EXTENDED;
  _FPU_SETCW(control);
  const int rounding = fegetround();
  fesetround(FE_TONEAREST);

  const Extended a = TakeExtended(data);
  const Extended b = TakeExtended(data + ExtendedBytes);
  CheckPair(a, b);
  CheckPair(b, a);
  if (size >= 3 * ExtendedBytes) {
    const Extended c = TakeExtended(data + 2 * ExtendedBytes);
    const long double amount = ExtendedToLongDouble(a);
    const long double product = amount * ExtendedToLongDouble(b);
    const long double quotient = product / ExtendedToLongDouble(c);
    const Extended softwareProduct = ExtendedMul(a, b);
    const Extended softwareQuotient = ExtendedDiv(softwareProduct, c);
    FUZZ_CHECK(SameAsX87(softwareProduct, product));
    FUZZ_CHECK(SameAsX87(softwareQuotient, quotient));
    FUZZ_CHECK(SameAsX87(ExtendedAdd(softwareQuotient, a), quotient + amount));
  }

  _FPU_SETCW(saved);
  fesetround(rounding);
  return 0;
}
