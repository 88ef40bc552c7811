// Decimal values taken to the extended format in exact integer arithmetic:
// a string of decimal digits times a power of ten, and the powers of ten
// themselves, each rounded once, to nearest with ties to even, as the x87
// stores it (denormals included). No floating point is used.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/decimal_range.h"
#include "number/extended_format.h"

// digits x 10^power with the sign given, rounded to the nearest extended
// number, ties to even: a value that rounds past the largest finite one is
// an infinity, and one of at most half the smallest denormal a zero of that
// sign. digits holds decimal digits, any number of them, leading zeros
// allowed; more tells that nonzero digits followed those of a longer string
// cut after DecimalDigitsLimit significant ones, and is false for any
// shorter one.
Extended ExtendedFromDecimal(bool negative, std::string_view digits, int64_t power, bool more);

// 10^k for 0 <= k <= 4932, rounded to the nearest extended number, ties to
// even (exact up to 10^27).
Extended ExtendedPowerOfTen(int k);
