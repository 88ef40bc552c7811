// The number routines and the accrual held against exact arithmetic: MPFR at
// the extended format's 64-bit precision and exponent range, subnormals
// included, computes what each token, each accrual and each formatted result
// must be, on many thousands of random cases. Nothing of the arithmetic
// under test is used on the exact side: its numbers enter it from their
// bits (SetExact), and values made on that side leave it the same way
// (NumberOfExact), with no long double between: on every target, whatever
// its long double.
#include <gmp.h>
#include <gtest/gtest.h>
#include <mpfr.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "calculator/accrual.h"
#include "calculator/batch.h"
#include "number/mpfr_values.h"
#include "number/numbers.h"
#include "number/test_values.h"
#include "screen/console.h"
#include "screen/headless/headless.h"

namespace {

// The extended format in MPFR's terms (significands in [1/2, 1)): the
// largest value is (1 - 2^-64) * 2^16384, the smallest normal 2^-16382 =
// 2^-1 * 2^-16381 and the smallest subnormal 2^-16445 = 2^-1 * 2^-16444.
constexpr mpfr_prec_t ExtendedPrecision = 64;
constexpr mpfr_exp_t ExtendedEmax = 16384;
constexpr mpfr_exp_t ExtendedEmin = -16444;
constexpr int MaxExponent = 4998;
constexpr int TokenLimit = 64;
constexpr int SignificantDigits = 18;
constexpr uint64_t Seed = 0x5EED0ACC0E5EEDULL;
// Mismatches reported before a test gives up on the rest of its cases.
constexpr int ReportedMismatches = 10;

// One MPFR number, freed with its scope.
struct Exact {
  mpfr_t v;
  explicit Exact(mpfr_prec_t precision = ExtendedPrecision) { mpfr_init2(v, precision); }
  ~Exact() { mpfr_clear(v); }
  Exact(const Exact&) = delete;
  Exact& operator=(const Exact&) = delete;
};

uint64_t Below(std::mt19937_64& rng, uint64_t n) {
  return rng() % n;
}
bool OneIn(std::mt19937_64& rng, uint64_t n) {
  return Below(rng, n) == 0;
}

std::string TextOf(const mpfr_t x) {
  char text[64];
  mpfr_snprintf(text, sizeof text, "%.22Re", x);
  return text;
}

// True when x holds exactly the value and the sign of expected, in the
// format's own encoding of it: the integer bit set exactly where the
// exponent is not 0 (not a pseudo-denormal of the same value).
bool SameNumber(Number x, const mpfr_t expected) {
  Exact got;
  SetExact(got.v, x);
  const Extended bits = ToExtended(x);
  const bool canonical = ((bits.signExponent & 0x7FFF) != 0) == (bits.significand >> 63 != 0);
  return canonical && mpfr_equal_p(got.v, expected) != 0 &&
         mpfr_signbit(got.v) == mpfr_signbit(expected);
}

// Rounds the result of an MPFR operation, whose ternary value is inexact,
// into the extended format's subnormal range; returns false on overflow.
bool FinishExtended(mpfr_t x, int inexact) {
  mpfr_subnormalize(x, inexact, MPFR_RNDN);
  return mpfr_inf_p(x) == 0;
}

// The token grammar, read off the description of the input: a count is an
// optional sign, then decimal digits within the 32-bit range, or $ and one to
// eight hexadecimal digits taken as a 32-bit two's complement pattern that a
// leading - negates.
std::optional<int32_t> ExpectedCount(std::string_view token) {
  bool negative = false;
  if (!token.empty() && (token.front() == '+' || token.front() == '-')) {
    negative = token.front() == '-';
    token.remove_prefix(1);
  }
  if (!token.empty() && token.front() == '$') {
    token.remove_prefix(1);
    if (token.empty() || token.size() > 8) return std::nullopt;
    uint32_t pattern = 0;
    for (char c : token) {
      const char* hex = "0123456789abcdef";
      char lower = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
      const char* at = lower == '\0' ? nullptr : std::strchr(hex, lower);
      if (at == nullptr) return std::nullopt;
      pattern = pattern * 16 + static_cast<uint32_t>(at - hex);
    }
    if (negative) pattern = ~pattern + 1;
    int32_t value;
    std::memcpy(&value, &pattern, sizeof value);
    return value;
  }
  if (token.empty()) return std::nullopt;
  for (char c : token)
    if (c < '0' || c > '9') return std::nullopt;
  while (token.size() > 1 && token.front() == '0') token.remove_prefix(1);
  if (token.size() > 10) return std::nullopt;
  int64_t magnitude = std::stoll(std::string(token));
  int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  return static_cast<int32_t>(value);
}

// An amount or a rate token as an exact decimal: sign, digits and the power
// of ten of the last digit; nothing when the syntax rejects it. The mantissa
// is digits with at most one point (a point alone will do), then E or e and
// an exponent written as a count, from -4998 to 4998.
struct Decimal {
  bool negative;
  std::string digits;
  long power;
};

std::optional<Decimal> ParseDecimal(std::string_view token) {
  Decimal d{false, "", 0};
  size_t e = token.find_first_of("Ee");
  std::string_view mantissa = token.substr(0, e);
  if (!mantissa.empty() && (mantissa.front() == '+' || mantissa.front() == '-')) {
    d.negative = mantissa.front() == '-';
    mantissa.remove_prefix(1);
  }
  if (mantissa.empty() || mantissa.find('.') != mantissa.rfind('.')) return std::nullopt;
  for (char c : mantissa) {
    if (c == '.') continue;
    if (c < '0' || c > '9') return std::nullopt;
    d.digits += c;
  }
  size_t point = mantissa.find('.');
  if (point != std::string_view::npos) d.power = -static_cast<long>(mantissa.size() - point - 1);
  if (e != std::string_view::npos) {
    std::optional<int32_t> exponent = ExpectedCount(token.substr(e + 1));
    if (!exponent || *exponent < -MaxExponent || *exponent > MaxExponent) return std::nullopt;
    d.power += *exponent;
  }
  return d;
}

// The extended number a token must give, correctly rounded from its exact
// decimal value; nothing when it must be rejected (syntax or overflow).
bool ExpectedExtended(std::string_view token, mpfr_t value) {
  std::optional<Decimal> d = ParseDecimal(token);
  if (!d) return false;
  std::string text = (d->negative ? "-" : "") + (d->digits.empty() ? "0" : d->digits) + "e" +
                     std::to_string(d->power);
  char* end = nullptr;
  int inexact = mpfr_strtofr(value, text.c_str(), &end, 10, MPFR_RNDN);
  EXPECT_EQ(*end, '\0') << text;
  return FinishExtended(value, inexact);
}

// Adds one to a decimal digit string, carrying; "" becomes "1".
std::string Increment(std::string digits) {
  int i = static_cast<int>(digits.size()) - 1;
  for (; i >= 0 && digits[i] == '9'; --i) digits[i] = '0';
  if (i < 0) return "1" + digits;
  ++digits[i];
  return digits;
}

// The 18 significant digits of a nonzero magnitude as the formatter must find
// them, with the decimal point before them at `point`: the magnitude times
// 10^(17 - e), e the exponent of its first digit, is taken to the extended
// format (the power of ten and the product or quotient each rounded to
// nearest), and that to the nearest integer, ties to even.
void ScaledDigits(const mpfr_t magnitude, std::string& digits, long& point) {
  char text[SignificantDigits + 8];
  mpfr_exp_t exponent;
  mpfr_get_str(text, &exponent, 10, SignificantDigits, magnitude, MPFR_RNDZ);
  const long first = exponent - 1;  // exact: truncation never carries
  if (first < -40) {
    // Far below what any number of decimals shows: only the sign is written.
    digits = text;
    point = exponent;
    return;
  }
  const long power = SignificantDigits - 1 - first;
  Exact ten, scaled;
  mpfr_ui_pow_ui(ten.v, 10, static_cast<unsigned long>(power < 0 ? -power : power), MPFR_RNDN);
  if (power >= 0)
    mpfr_mul(scaled.v, magnitude, ten.v, MPFR_RNDN);
  else
    mpfr_div(scaled.v, magnitude, ten.v, MPFR_RNDN);
  mpfr_rint(scaled.v, scaled.v, MPFR_RNDN);
  mpfr_get_str(text, &exponent, 10, SignificantDigits, scaled.v, MPFR_RNDN);
  digits = text;
  point = first + (exponent - (SignificantDigits - 1));  // 10^18 moves the point on
}

// The text a value must be written as: its 18 scaled digits, then rounded
// half up on those digits to the decimals; fixed notation below 10^36,
// scientific from there, padded to the width.
std::string ExpectedText(const mpfr_t x, int width, int decimals) {
  const bool negative = mpfr_signbit(x) != 0;
  std::string digits(SignificantDigits, '0');
  long point = 1;  // the value is 0.digits * 10^point
  if (mpfr_zero_p(x) == 0) {
    Exact magnitude;
    mpfr_abs(magnitude.v, x, MPFR_RNDN);
    ScaledDigits(magnitude.v, digits, point);
  }
  std::string body;
  if (point - 1 >= 36) {
    char exponent[24];
    std::snprintf(exponent, sizeof exponent, "E+%04ld", point - 1);
    body = std::string(negative ? "-" : " ") + digits[0] + "." + digits.substr(1) + exponent;
  } else {
    // The digits of value * 10^decimals, its fraction rounded half up.
    const long whole = point + decimals;
    std::string scaled;
    if (whole >= SignificantDigits) {
      scaled = digits + std::string(whole - SignificantDigits, '0');
    } else if (whole >= 0) {
      scaled = digits.substr(0, whole);
      if (digits[whole] >= '5') scaled = Increment(scaled);
    }
    scaled.erase(0, std::min(scaled.find_first_not_of('0'), scaled.size()));
    if (scaled.size() < static_cast<size_t>(decimals) + 1)
      scaled.insert(0, decimals + 1 - scaled.size(), '0');
    body = negative ? "-" : "";
    body += scaled.substr(0, scaled.size() - decimals);
    if (decimals > 0) body += "." + scaled.substr(scaled.size() - decimals);
  }
  if (body.size() < static_cast<size_t>(width)) body.insert(0, width - body.size(), ' ');
  return body;
}

// Tokens: random decimal values written in random forms.

std::string RandomDigits(std::mt19937_64& rng, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) out += static_cast<char>('0' + Below(rng, 10));
  return out;
}

// An exponent value as a count is written: decimal with or without a sign
// and leading zeros, or $ and a hexadecimal pattern of either case.
std::string WriteExponent(std::mt19937_64& rng, int32_t exponent) {
  std::string out;
  switch (Below(rng, 4)) {
    case 0:
      return std::to_string(exponent);
    case 1:
      out = exponent < 0 ? "-" : "+";
      return out + std::string(Below(rng, 4), '0') +
             std::to_string(exponent < 0 ? -static_cast<int64_t>(exponent) : exponent);
    default: {
      // $ pattern, or a sign and the magnitude's pattern.
      uint32_t pattern = static_cast<uint32_t>(exponent);
      if (exponent < 0 && OneIn(rng, 2)) {
        out = "-";
        pattern = 0u - pattern;
      } else if (exponent >= 0 && OneIn(rng, 3)) {
        out = "+";
      }
      char hex[16];
      std::snprintf(hex, sizeof hex, OneIn(rng, 2) ? "%X" : "%x", pattern);
      std::string digits = hex;
      if (digits.size() < 8 && OneIn(rng, 3)) digits.insert(0, Below(rng, 9 - digits.size()), '0');
      return out + "$" + digits;
    }
  }
}

// Writes digits * 10^power as a token in a randomly chosen equivalent form:
// the point anywhere (or nowhere), leading and trailing zeros, an exponent
// or none. Falls back to the shortest form when a long form does not fit;
// the result may still be longer than a token, and is then cut.
std::string WriteDecimalToken(std::mt19937_64& rng, const std::string& sign,
                              const std::string& digits, long power) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    std::string mantissa = std::string(Below(rng, 3) == 0 ? Below(rng, 6) : 0, '0') + digits;
    long shift = 0;  // zeros added after the digits
    if (OneIn(rng, 4)) shift = static_cast<long>(Below(rng, 6));
    mantissa += std::string(shift, '0');
    long lastPower = power - shift;
    // The point goes before position p of the mantissa (p == size: no
    // fraction). An exponent makes up the rest.
    long p = static_cast<long>(Below(rng, mantissa.size() + 1));
    long exponent = lastPower + static_cast<long>(mantissa.size()) - p;
    bool useExponent = exponent != 0 || OneIn(rng, 8);
    if (!useExponent && attempt < 3 && OneIn(rng, 2) && lastPower < 0 &&
        -lastPower <= static_cast<long>(mantissa.size()) + 40) {
      // No exponent: the point where the value puts it.
      long fraction = -lastPower;
      if (fraction > static_cast<long>(mantissa.size()))
        mantissa.insert(0, fraction - mantissa.size(), '0');
      p = static_cast<long>(mantissa.size()) - fraction;
      exponent = 0;
    }
    if (exponent < INT32_MIN || exponent > INT32_MAX) continue;
    std::string token = sign + mantissa.substr(0, p);
    if (p < static_cast<long>(mantissa.size()) || OneIn(rng, 6)) token += ".";
    token += mantissa.substr(p);
    if (exponent != 0 || OneIn(rng, 8)) {
      token += OneIn(rng, 2) ? "E" : "e";
      token += WriteExponent(rng, static_cast<int32_t>(exponent));
    }
    if (token.size() <= TokenLimit || attempt == 3) return token.substr(0, TokenLimit);
  }
  return (sign + digits + "e" + std::to_string(power)).substr(0, TokenLimit);
}

std::string RandomSign(std::mt19937_64& rng) {
  switch (Below(rng, 4)) {
    case 0:
      return "-";
    case 1:
      return "+";
    default:
      return "";
  }
}

// A random value of 1 to 64 significant digits, at a power of ten that is
// anywhere, near the exponent bounds, or near the format's ends.
std::string RandomValueToken(std::mt19937_64& rng) {
  std::string digits = RandomDigits(rng, 1 + Below(rng, OneIn(rng, 2) ? 20 : TokenLimit));
  if (digits[0] == '0' && OneIn(rng, 2)) digits[0] = '1';
  const long size = static_cast<long>(digits.size());
  long power;
  switch (Below(rng, 6)) {
    case 0: {  // the written exponent at its bounds
      const int32_t exponent =
          (OneIn(rng, 2) ? MaxExponent : -MaxExponent) + static_cast<int32_t>(Below(rng, 7)) - 3;
      std::string token = RandomSign(rng) + digits + (OneIn(rng, 2) ? "e" : "E");
      return (token + WriteExponent(rng, exponent)).substr(0, TokenLimit);
    }
    case 1:  // near overflow: the value around 10^4932
      power = 4932 - size + static_cast<long>(Below(rng, 3)) - 1;
      break;
    case 2:  // near the subnormals and their bottom, 10^-4932 to 10^-4951
      power = -4951 - size + static_cast<long>(Below(rng, 22));
      break;
    case 3:  // ordinary amounts
      power = -static_cast<long>(Below(rng, 8));
      break;
    default:
      power = static_cast<long>(Below(rng, 2 * 4960)) - 4960;
      break;
  }
  return WriteDecimalToken(rng, RandomSign(rng), digits, power);
}

// The exact decimal of a value that a correct rounding can get wrong:
// halfway between two neighbouring extended numbers, or just off it
// (odd * 2^k needs many digits for negative k; a 64-bit significand's
// midpoint is a 65-bit odd number times a power of two).
std::string RandomMidpointToken(std::mt19937_64& rng) {
  mpz_t n;
  mpz_init_set_ui(n, 1);
  mpz_mul_2exp(n, n, 63);
  mpz_add_ui(n, n, rng() >> 1);  // the significand, top bit set
  mpz_mul_2exp(n, n, 1);
  mpz_add_ui(n, n, 1);                                     // and half an ulp
  const long k = static_cast<long>(Below(rng, 190)) - 55;  // the value is n * 2^k
  long power = 0;
  if (k >= 0) {
    mpz_mul_2exp(n, n, k);
  } else {
    mpz_t five;
    mpz_init(five);
    mpz_ui_pow_ui(five, 5, -k);
    mpz_mul(n, n, five);  // n * 5^-k * 10^k
    mpz_clear(five);
    power = k;
  }
  std::string digits(mpz_sizeinbase(n, 10) + 2, '\0');
  mpz_get_str(digits.data(), 10, n);
  digits.resize(std::strlen(digits.c_str()));
  mpz_clear(n);
  switch (Below(rng, 3)) {
    case 0:  // just above: a last nonzero digit far down
      if (digits.size() < TokenLimit - 3) {
        size_t zeros = Below(rng, TokenLimit - 2 - digits.size());
        digits += std::string(zeros, '0') + "1";
        power -= static_cast<long>(zeros) + 1;
      }
      break;
    case 1:  // just below
      if (digits.size() < TokenLimit - 3) {
        size_t nines = 1 + Below(rng, TokenLimit - 3 - digits.size());
        size_t last = digits.size() - 1;
        for (; digits[last] == '0'; --last) digits[last] = '9';
        --digits[last];  // one less in the last place, then nines
        digits += std::string(nines, '9');
        power -= static_cast<long>(nines);
      }
      break;
    default:
      break;
  }
  return WriteDecimalToken(rng, RandomSign(rng), digits, power);
}

// The first digits of the format's two rounding edges, cut and moved by one
// in the last place: (2 - 2^-64) * 2^16383, from which on a value
// overflows, and 2^-16446, half the smallest subnormal, at and below which a
// value becomes zero; also the smallest normal.
std::string RandomEdgeToken(std::mt19937_64& rng) {
  // The edges lie outside the extended range, so they are taken in MPFR's
  // own.
  const mpfr_exp_t emin = mpfr_get_emin();
  const mpfr_exp_t emax = mpfr_get_emax();
  mpfr_set_emin(mpfr_get_emin_min());
  mpfr_set_emax(mpfr_get_emax_max());
  Exact edge(200);
  switch (Below(rng, 3)) {
    case 0: {
      Exact half(200);
      mpfr_set_ui_2exp(edge.v, 1, 16384, MPFR_RNDN);
      mpfr_set_ui_2exp(half.v, 1, 16383 - 64, MPFR_RNDN);
      mpfr_sub(edge.v, edge.v, half.v, MPFR_RNDN);
      break;
    }
    case 1:
      mpfr_set_ui_2exp(edge.v, 1, -16446, MPFR_RNDN);
      break;
    default:
      mpfr_set_ui_2exp(edge.v, 1, -16382, MPFR_RNDN);
      break;
  }
  const size_t count = 1 + Below(rng, 40);
  mpfr_exp_t exponent;
  char* text =
      mpfr_get_str(nullptr, &exponent, 10, count, edge.v, OneIn(rng, 2) ? MPFR_RNDD : MPFR_RNDU);
  std::string digits = text;
  mpfr_free_str(text);
  mpfr_set_emin(emin);
  mpfr_set_emax(emax);
  if (OneIn(rng, 3)) {
    digits = Increment(digits);  // one more in the last place (may grow)
    if (digits.size() > count) {
      digits.pop_back();
      ++exponent;
    }
  }
  return WriteDecimalToken(rng, RandomSign(rng), digits,
                           static_cast<long>(exponent) - static_cast<long>(digits.size()));
}

// A valid token spoilt, or not, by one or two random edits.
std::string Mutate(std::mt19937_64& rng, std::string token) {
  static const char Alphabet[] = "+-.eE$0123456789aAfFgx,_ \x7F\x80\xFF";
  for (uint64_t edits = 1 + Below(rng, 2); edits > 0; --edits) {
    size_t at = Below(rng, token.size() + 1);
    char c = Alphabet[Below(rng, sizeof Alphabet - 1)];
    switch (Below(rng, 3)) {
      case 0:
        token.insert(at, 1, c);
        break;
      case 1:
        if (at < token.size()) token.erase(at, 1);
        break;
      default:
        if (at < token.size()) token[at] = c;
        break;
    }
  }
  return token.substr(0, TokenLimit);
}

std::string RandomToken(std::mt19937_64& rng) {
  std::string token;
  switch (Below(rng, 4)) {
    case 0:
      token = RandomMidpointToken(rng);
      break;
    case 1:
      token = RandomEdgeToken(rng);
      break;
    default:
      token = RandomValueToken(rng);
      break;
  }
  return OneIn(rng, 4) ? Mutate(rng, token) : token;
}

class NumbersOracleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedEmin = mpfr_get_emin();
    savedEmax = mpfr_get_emax();
    ASSERT_EQ(mpfr_set_emin(ExtendedEmin), 0);
    ASSERT_EQ(mpfr_set_emax(ExtendedEmax), 0);
  }
  void TearDown() override {
    mpfr_set_emin(savedEmin);
    mpfr_set_emax(savedEmax);
  }

  // Counts a mismatch; true once enough have been reported.
  bool Enough() { return ++mismatches >= ReportedMismatches; }

  mpfr_exp_t savedEmin = 0;
  mpfr_exp_t savedEmax = 0;
  int mismatches = 0;
};

TEST_F(NumbersOracleTest, TokensReadAsTheirCorrectlyRoundedValues) {
  std::mt19937_64 rng(Seed);
  Exact expected;
  int accepted = 0;
  const int cases = 150000;
  for (int i = 0; i < cases; ++i) {
    const std::string token = RandomToken(rng);
    const bool valid = ExpectedExtended(token, expected.v);
    Number value = NumberOf(0);
    const bool read = ConvertExtended(token, value);
    accepted += read;
    if (read != valid || (valid && !SameNumber(value, expected.v))) {
      ADD_FAILURE() << "token \"" << token << "\": read " << read << " " << BitsOf(value)
                    << ", expected " << valid << " " << (valid ? TextOf(expected.v) : "");
      if (Enough()) break;
    }
  }
  // Both kinds of token came up in numbers.
  EXPECT_GT(accepted, cases / 4);
  EXPECT_LT(accepted, cases - cases / 10);
}

TEST_F(NumbersOracleTest, CountTokensReadAsTheirExactValues) {
  std::mt19937_64 rng(Seed + 1);
  for (int i = 0; i < 50000; ++i) {
    std::string token;
    int32_t exponentLike = static_cast<int32_t>(rng());
    if (OneIn(rng, 2)) exponentLike >>= Below(rng, 32);
    if (OneIn(rng, 4)) {
      token = RandomSign(rng) + RandomDigits(rng, 1 + Below(rng, 12));
    } else if (OneIn(rng, 3)) {  // about the ends of the 32-bit range
      int64_t edge =
          (OneIn(rng, 2) ? 2147483648LL : 4294967296LL) + static_cast<int64_t>(Below(rng, 5)) - 2;
      token = RandomSign(rng) + std::string(Below(rng, 3), '0') + std::to_string(edge);
    } else {
      token = WriteExponent(rng, exponentLike);
    }
    if (OneIn(rng, 4)) token = Mutate(rng, token);
    token = token.substr(0, 32);
    std::optional<int32_t> expected = ExpectedCount(token);
    int32_t value = 0;
    const bool read = ConvertCount(token, value);
    if (read != expected.has_value() || (read && value != *expected)) {
      ADD_FAILURE() << "count \"" << token << "\": read " << read << " " << value << ", expected "
                    << expected.value_or(0);
      if (Enough()) break;
    }
  }
}

// A random amount or rate as typed: ordinary, huge, tiny or near -100 per
// cent.
std::string RandomOperandToken(std::mt19937_64& rng, bool rate) {
  std::string token = RandomSign(rng);
  switch (Below(rng, 6)) {
    case 0:  // huge: overflows within a few steps, or not quite
      token += "0." + RandomDigits(rng, 1 + Below(rng, 20)) + "e" +
               std::to_string(rate ? Below(rng, 60) : 4800 + Below(rng, 133));
      break;
    case 1:  // tiny: the accrual runs through the subnormals
      token += "0." + RandomDigits(rng, 1 + Below(rng, 20)) + "e-" +
               std::to_string(rate ? Below(rng, 30) : 4900 + Below(rng, 50));
      break;
    case 2:
      token = rate ? "-99." + RandomDigits(rng, 1 + Below(rng, 6))
                   : token + RandomDigits(rng, 1 + Below(rng, 30)) + "e" +
                         std::to_string(Below(rng, 4900));
      break;
    default:  // as typed: a few digits and decimals
      token +=
          RandomDigits(rng, 1 + Below(rng, rate ? 3 : 9)) + "." + RandomDigits(rng, Below(rng, 5));
      break;
  }
  return token;
}

Number RandomOperand(std::mt19937_64& rng, bool rate) {
  const std::string token = RandomOperandToken(rng, rate);
  Number value = NumberOf(0);
  EXPECT_TRUE(ConvertExtended(token, value)) << token;
  return value;
}

class AccrualOracleTest : public NumbersOracleTest {
 protected:
  void SetUp() override {
    NumbersOracleTest::SetUp();
    HeadlessStart();
  }
};

// amount := (amount * rate) / 100 + amount, count times, each operation
// rounded to the extended format; false when the product or the sum
// overflows.
bool ExpectedAccrual(mpfr_t amount, const mpfr_t rate, int32_t count) {
  Exact product;
  for (int32_t i = 0; i < count; ++i) {
    if (!FinishExtended(product.v, mpfr_mul(product.v, amount, rate, MPFR_RNDN))) return false;
    FinishExtended(product.v, mpfr_div_ui(product.v, product.v, 100, MPFR_RNDN));
    if (!FinishExtended(amount, mpfr_add(amount, product.v, amount, MPFR_RNDN))) return false;
  }
  return true;
}

// Runs the program's accrual on the headless console: the exit code when it
// ended the program, HeadlessReturned with the amount accrued otherwise.
int RunAccrual(Number amount, Number rate, int32_t count, Number& accrued) {
  return HeadlessRun([&] { accrued = Accrue(amount, rate, count); });
}

TEST_F(AccrualOracleTest, AccrualIsRoundedStepByStepAndShownDigitForDigit) {
  std::mt19937_64 rng(Seed + 2);
  int overflows = 0;
  const int cases = 6000;
  for (int i = 0; i < cases; ++i) {
    const Number amount = RandomOperand(rng, false);
    const Number rate = RandomOperand(rng, true);
    const int32_t count = OneIn(rng, 10) ? -static_cast<int32_t>(Below(rng, 3))
                                         : static_cast<int32_t>(Below(rng, 201));
    Exact expected;
    Exact exactRate;
    SetExact(expected.v, amount);
    SetExact(exactRate.v, rate);
    const bool finite = ExpectedAccrual(expected.v, exactRate.v, count);
    overflows += !finite;

    Number accrued = NumberOf(0);
    const int exitCode = RunAccrual(amount, rate, count, accrued);
    std::string shown;
    std::string expectedShown;
    if (finite) {
      shown = FormatExtended(accrued, 2, 2).view();
      expectedShown = ExpectedText(expected.v, 2, 2);
    }
    if (exitCode != (finite ? HeadlessReturned : 205) ||
        (finite && !SameNumber(accrued, expected.v)) || shown != expectedShown) {
      ADD_FAILURE() << "amount " << BitsOf(amount) << " rate " << BitsOf(rate) << " count " << count
                    << ": exit " << exitCode << ", " << BitsOf(accrued) << " \"" << shown
                    << "\", expected " << (finite ? TextOf(expected.v) : "exit 205") << " \""
                    << expectedShown << "\"";
      if (Enough()) break;
    }
  }
  EXPECT_GT(overflows, cases / 20);
  EXPECT_LT(overflows, cases / 2);
}

// The batch mode on many random answers, several to a line or one to a
// line: every line it writes is the exact accrual's text, leading blanks
// left out, as the result line shows it.
TEST_F(AccrualOracleTest, BatchResultsAreTheExactAccrualsText) {
  std::mt19937_64 rng(Seed + 9);
  std::string input;
  std::vector<std::string> expectedLines;
  while (expectedLines.size() < 3000) {
    const std::string amountToken = RandomOperandToken(rng, false);
    const std::string rateToken = RandomOperandToken(rng, true);
    const int32_t count = static_cast<int32_t>(Below(rng, 201));
    Number amount = NumberOf(0);
    Number rate = NumberOf(0);
    ASSERT_TRUE(ConvertExtended(amountToken, amount) && ConvertExtended(rateToken, rate));
    Exact expected;
    Exact exactRate;
    SetExact(expected.v, amount);
    SetExact(exactRate.v, rate);
    // A zero amount or an overflow would end the run.
    if (IsZero(amount) || !ExpectedAccrual(expected.v, exactRate.v, count)) continue;
    std::string text = ExpectedText(expected.v, 2, 2);
    expectedLines.push_back(text.substr(text.find_first_not_of(' ')));
    const char* between = OneIn(rng, 2) ? " " : "\n";
    input += amountToken + between + rateToken + between + std::to_string(count) + "\n";
  }
  input += "0\n";

  FILE* in = fmemopen(input.data(), input.size(), "r");
  char* output = nullptr;
  size_t outputSize = 0;
  FILE* out = open_memstream(&output, &outputSize);
  ASSERT_TRUE(in && out);
  EXPECT_EQ(RunBatch(in, out, stderr), 0);
  std::fclose(in);
  std::fclose(out);
  const std::string written(output, outputSize);
  std::free(output);
  size_t at = 0;
  for (size_t i = 0; i < expectedLines.size(); ++i) {
    const size_t end = written.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "only " << i << " lines written";
    const std::string line = written.substr(at, end - at);
    if (line != expectedLines[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": \"" << line << "\", expected \"" << expectedLines[i]
                    << "\"";
      if (Enough()) break;
    }
    at = end + 1;
  }
  EXPECT_EQ(at, written.size());
}

// Long accruals whose amount settles: on a value that the steps no longer
// change (a rate too small to count, or -100 per cent), on a cycle of two
// (a rate of about -200 per cent turns the sign each step), or that grows
// until it overflows after thousands of steps. The exact side runs every
// step.
TEST_F(AccrualOracleTest, LongAccrualsAreRunStepForStep) {
  std::mt19937_64 rng(Seed + 5);
  const char* const rates[] = {
      "1e-25", "-3e-20", "-100", "-200", "-200.0000000000000001", "-199.99999999999999",
      "100",   "-300",   "0.01", "-99.9"};
  for (int i = 0; i < 60; ++i) {
    const Number amount = RandomOperand(rng, false);
    Number rate = NumberOf(0);
    ASSERT_TRUE(ConvertExtended(rates[Below(rng, std::size(rates))], rate));
    const int32_t count = 4000 + static_cast<int32_t>(Below(rng, 30000));
    Exact expected;
    Exact exactRate;
    SetExact(expected.v, amount);
    SetExact(exactRate.v, rate);
    const bool finite = ExpectedAccrual(expected.v, exactRate.v, count);

    Number accrued = NumberOf(0);
    const int exitCode = RunAccrual(amount, rate, count, accrued);
    if (exitCode != (finite ? HeadlessReturned : 205) ||
        (finite && !SameNumber(accrued, expected.v))) {
      ADD_FAILURE() << "amount " << BitsOf(amount) << " rate " << BitsOf(rate) << " count " << count
                    << ": exit " << exitCode << ", " << BitsOf(accrued) << ", expected "
                    << (finite ? TextOf(expected.v) : "exit 205");
      if (Enough()) break;
    }
  }
}

// A random extended number of every kind: ordinary amounts, exact halves
// of all sizes, values at the 18-digit ties and near 10^36, anything from
// the smallest subnormal to the largest value.
Number RandomFormatValue(std::mt19937_64& rng) {
  uint64_t significand = rng() | 1ULL << 63;
  int exponent;  // the value is significand * 2^(exponent - 63)
  switch (Below(rng, 5)) {
    case 0: {
      // An odd number over a small power of two: its decimal ends in 5,
      // often as the 19th significant digit, a tie for the 18 digits.
      const int shift = 1 + static_cast<int>(Below(rng, 12));
      uint64_t odd;
      if (OneIn(rng, 2)) {
        uint64_t power = 1;
        for (int i = 0; i < shift; ++i) power *= 5;
        const uint64_t low = 1000000000000000000ULL / power + 1;
        odd = low + rng() % (9 * low);  // odd * 5^shift has 19 digits
      } else {
        odd = rng() >> Below(rng, 64);
      }
      odd |= 1;
      Exact exact;
      mpfr_set_ui_2exp(exact.v, odd, -shift, MPFR_RNDN);
      if (OneIn(rng, 3)) mpfr_neg(exact.v, exact.v, MPFR_RNDN);
      return NumberOfExact(exact.v);
    }
    case 1:
      exponent = static_cast<int>(Below(rng, 140)) - 30;  // amounts, up to past 10^36
      break;
    case 2:
      exponent = 116 + static_cast<int>(Below(rng, 6));  // about 10^35 to 10^37
      break;
    case 3:
      exponent = static_cast<int>(Below(rng, 32768)) - 16382;
      break;
    default:
      exponent = -static_cast<int>(Below(rng, 80));  // small fractions
      break;
  }
  uint16_t top = static_cast<uint16_t>(exponent + 16383);
  if (exponent + 16383 <= 0) {  // subnormal
    const int shift = 1 - (exponent + 16383);
    significand = shift >= 64 ? 1 : significand >> shift;
    top = 0;
  } else if (exponent + 16383 >= 0x7FFF) {
    top = 0x7FFE;
  }
  if (OneIn(rng, 3)) top |= 0x8000;
  return FromExtended({significand, top});
}

TEST_F(NumbersOracleTest, ValuesAreWrittenFromTheirScaledDigits) {
  std::mt19937_64 rng(Seed + 3);
  Exact exact;
  for (int i = 0; i < 150000; ++i) {
    const Number value = RandomFormatValue(rng);
    const int width = OneIn(rng, 2) ? 2 : static_cast<int>(Below(rng, 40));
    const int decimals = OneIn(rng, 2) ? 2 : static_cast<int>(Below(rng, 11));
    SetExact(exact.v, value);
    const std::string expected = ExpectedText(exact.v, width, decimals);
    const std::string shown(FormatExtended(value, width, decimals).view());
    if (shown != expected) {
      ADD_FAILURE() << BitsOf(value) << " (" << TextOf(exact.v) << ") width " << width
                    << " decimals " << decimals << ": \"" << shown << "\", expected \"" << expected
                    << "\"";
      if (Enough()) break;
    }
  }
}

TEST_F(NumbersOracleTest, TypedAmountsAreShownWithTheirTypedHalvesRoundedUp) {
  std::mt19937_64 rng(Seed + 4);
  Exact expected;
  for (int i = 0; i < 50000; ++i) {
    // Up to 18 significant digits, the third decimal often a 5.
    std::string token = RandomSign(rng) + RandomDigits(rng, Below(rng, 15)) + "." +
                        RandomDigits(rng, 2) + (OneIn(rng, 2) ? "5" : RandomDigits(rng, 1));
    ASSERT_TRUE(ExpectedExtended(token, expected.v)) << token;
    Number value = NumberOf(0);
    ASSERT_TRUE(ConvertExtended(token, value)) << token;
    const std::string shown(FormatExtended(value, 2, 2).view());
    if (shown != ExpectedText(expected.v, 2, 2)) {
      ADD_FAILURE() << token << ": \"" << shown << "\", expected \""
                    << ExpectedText(expected.v, 2, 2) << "\"";
      if (Enough()) break;
    }
  }
}

}  // namespace
