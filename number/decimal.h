// Decimal values taken to the extended format in integer arithmetic:
// a string of decimal digits times a power of ten, and the powers of ten
// themselves, each rounded once, to nearest with ties to even, as the x87
// stores it (denormals included). No floating point is used.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/decimal_range.h"
#include "number/extended_format.h"

// mantissa x 10^power with the sign given, rounded to the nearest extended
// number, ties to even: a value that rounds past the largest finite one is
// an infinity, and one of at most half the smallest denormal a zero of that
// sign. mantissa holds decimal digits, any number of them, with at most one
// point among them; leading and trailing zeros are allowed.
Extended ExtendedFromDecimal(bool negative, std::string_view mantissa, int64_t power);

// 10^k for 0 <= k <= 4932, rounded to the nearest extended number, ties to
// even (exact up to 10^27).
Extended ExtendedPowerOfTen(int k);
