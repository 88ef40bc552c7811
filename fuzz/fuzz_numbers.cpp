// The number routines on any bytes. The input is an amount, rate or count
// token as the reader cuts it (of any length, any bytes); its length picks
// the decimals and the rounding mode in force, its first byte the field
// width, and its first ten bytes are also formatted as an extended number
// of any encoding.
//
// Rules:
// - Nothing crashes, and the floating-point flags and rounding mode are as
//   they were, for every encoding too.
// - A rejected token leaves the value alone; an accepted one is finite and
//   negative exactly when the token starts with a minus.
// - A count token of decimal digits reads as the same number as an amount.
// - A formatted text fits its buffer, is no shorter than the field width,
//   and for a proper number is a fixed point: the text, read back as an
//   amount, formats to the same text (18 digits survive the trip through 64
//   bits), except where its 18 digits round past the largest value.
#include <fenv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "number/arithmetic.h"
#include "number/numbers.h"

namespace {

constexpr int RoundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
constexpr int MaxWidth = NumberTextLimit;
// The largest value's 18 digits, rounded up past the range.
constexpr std::string_view LargestShown = "1.18973149535723177E+4932";

// The encoding is one of a number: zero, subnormal, normal (the integer bit
// matches the exponent), not an infinity, a NaN or an x87-only form.
bool IsProperNumber(Number value) {
  const Extended x = ToExtended(value);
  const unsigned exponent = x.signExponent & 0x7FFF;
  const bool integerBit = (x.significand >> 63) != 0;
  if (exponent == 0x7FFF) return false;
  return exponent == 0 ? !integerBit : integerBit;
}

// Calls fn with mode in force and every flag clear; checks that it leaves
// them so.
template <typename Fn>
void InEnvironment(int mode, Fn fn) {
  fesetround(mode);
  feclearexcept(FE_ALL_EXCEPT);
  fn();
  const int raised = fetestexcept(FE_ALL_EXCEPT);
  const int rounding = fegetround();
  fesetround(FE_TONEAREST);
  FUZZ_CHECK(raised == 0);
  FUZZ_CHECK(rounding == mode);
}

void CheckFormatted(Number value, int width, int decimals, int mode) {
  NumberText text{};
  InEnvironment(mode, [&] { text = FormatExtended(value, width, decimals); });
  FUZZ_CHECK(text.length <= sizeof text.text);
  FUZZ_CHECK(text.length >= width);
  // Outside the program's numbers (x87-only forms, infinities, NaNs):
  // nothing more.
  if (!IsProperNumber(value)) return;

  std::string_view shown = text.view();
  shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
  Number back{};
  bool read = false;
  InEnvironment(mode, [&] { read = ConvertExtended(shown, back); });
  if (!read) {
    FUZZ_CHECK(shown.substr(shown.find_first_not_of('-')) == LargestShown);
    return;
  }
  NumberText again{};
  InEnvironment(mode, [&] { again = FormatExtended(back, width, decimals); });
  FUZZ_CHECK(again.view() == text.view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  const int mode = RoundingModes[size % 4];
  const int decimals = static_cast<int>(size % (MaxDecimals + 1));
  const int width = size > 0 ? data[0] % (MaxWidth + 1) : 2;

  const Number untouched = FromExtended(ExtendedFromInt64(42));
  Number value = untouched;
  bool accepted = false;
  InEnvironment(mode, [&] { accepted = ConvertExtended(token, value); });
  if (!accepted) {
    FUZZ_CHECK(SameBits(value, untouched));
  } else {
    FUZZ_CHECK(IsFinite(value));
    FUZZ_CHECK(((ToExtended(value).signExponent & 0x8000) != 0) == (size > 0 && data[0] == '-'));
    CheckFormatted(value, width, decimals, mode);
    CheckFormatted(value, 2, 2, mode);
  }

  int32_t count = 0x5A5A5A5A;
  const bool counted = ConvertCount(token, count);
  if (!counted) FUZZ_CHECK(count == 0x5A5A5A5A);
  if (counted && token.find('$') == std::string_view::npos) {
    FUZZ_CHECK(accepted);
    FUZZ_CHECK(ExtendedEqual(ToExtended(value), ExtendedFromInt64(count)));
  }

  if (size >= 10) {
    Extended raw;
    std::memcpy(&raw.significand, data, sizeof raw.significand);
    std::memcpy(&raw.signExponent, data + sizeof raw.significand, sizeof raw.signExponent);
    CheckFormatted(FromExtended(raw), width, decimals, mode);
  }
  return 0;
}
