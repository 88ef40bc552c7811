// The number routines on any bytes. The input is an amount, rate or count
// token as the reader cuts it (of any length, any bytes); its length picks
// the decimals and the rounding mode in force, its first byte the field
// width, and its first ten bytes are also formatted as an extended number
// of any encoding.
//
// Rules:
// - Nothing crashes, and the floating-point flags and rounding mode are as
//   they were (for the encodings of numbers: x87-only forms such as
//   unnormals raise the invalid flag wherever they are touched).
// - A rejected token leaves the value alone; an accepted one is finite and
//   negative exactly when the token starts with a minus.
// - A count token of decimal digits reads as the same number as an amount.
// - A formatted text fits its buffer, is no shorter than the field width,
//   and for a proper number is a fixed point: the text, read back as an
//   amount, formats to the same text (18 digits survive the trip through 64
//   bits), except where its 18 digits round past the largest value.
#include <fenv.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "calculator/numbers.h"
#include "fuzz/fuzz_check.h"

namespace {

constexpr int RoundingModes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
constexpr int MaxWidth = NumberTextLimit;
// The largest value's 18 digits, rounded up past the range.
constexpr std::string_view LargestShown = "1.18973149535723177E+4932";

// The encoding is one of a number: zero, subnormal, normal (the integer bit
// matches the exponent), not an infinity, a NaN or an x87-only form.
bool IsProperNumber(long double value) {
  unsigned char bytes[10];
  std::memcpy(bytes, &value, sizeof bytes);
  const unsigned exponent = (bytes[9] & 0x7F) << 8 | bytes[8];
  const bool integerBit = (bytes[7] & 0x80) != 0;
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

void CheckFormatted(long double value, int width, int decimals, int mode) {
  NumberText text{};
  if (!IsProperNumber(value)) {
    // Outside the program's numbers (the x87 itself flags them as invalid
    // operands): only no crash and a text within bounds.
    text = FormatExtended(value, width, decimals);
    FUZZ_CHECK(text.length <= sizeof text.text);
    FUZZ_CHECK(text.length >= width);
    return;
  }
  InEnvironment(mode, [&] { text = FormatExtended(value, width, decimals); });
  FUZZ_CHECK(text.length <= sizeof text.text);
  FUZZ_CHECK(text.length >= width);

  std::string_view shown = text.view();
  shown.remove_prefix(std::min(shown.find_first_not_of(' '), shown.size()));
  long double back = 0;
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

  const long double untouched = 42;
  long double value = untouched;
  bool accepted = false;
  InEnvironment(mode, [&] { accepted = ConvertExtended(token, value); });
  if (!accepted) {
    FUZZ_CHECK(std::memcmp(&value, &untouched, 10) == 0);
  } else {
    FUZZ_CHECK(std::isfinite(value));
    FUZZ_CHECK(std::signbit(value) == (size > 0 && data[0] == '-'));
    CheckFormatted(value, width, decimals, mode);
    CheckFormatted(value, 2, 2, mode);
  }

  int32_t count = 0x5A5A5A5A;
  const bool counted = ConvertCount(token, count);
  if (!counted) FUZZ_CHECK(count == 0x5A5A5A5A);
  if (counted && token.find('$') == std::string_view::npos) {
    FUZZ_CHECK(accepted);
    FUZZ_CHECK(value == static_cast<long double>(count));
  }

  if (size >= 10) {
    long double raw;
    std::memset(&raw, 0, sizeof raw);
    std::memcpy(&raw, data, 10);
    CheckFormatted(raw, width, decimals, mode);
  }
  return 0;
}
