// The accrual of interest.
#pragma once

#include <cstdint>
#include <string_view>

#include "number/accrual_loop.h"
#include "number/arithmetic.h"

// amount := (amount x rate) / 100 + amount, exactly count times (none for a
// zero or negative count): first the product, then the quotient, then the
// sum, each rounded to the extended format; returns the amount accrued.
// Where the amount comes back to an earlier value the remaining steps are
// skipped whole cycles at a time, with the same result to the last bit. An
// overflow ends the program with run-time error 205; the terminal is kept
// shown, the progress reported and the break key heeded while it runs.
Number Accrue(Number amount, Number rate, int32_t count);

// An accrual's outcome: the amount accrued, or on an overflow the step (1
// for the first) whose product or sum left the extended range.
using Accrual = AccrualOf<Number>;
// The same accrual, ending at the first overflow instead of the program,
// and calling betweenBlocks with the steps done so far (as if each were
// run) and count between blocks of steps. Touches no console.
Accrual AccrueWithin(Number amount, Number rate, int32_t count,
                     void (*betweenBlocks)(int32_t done, int32_t count));

// The run-time error's text for an overflow on step: "Runtime error 205 at
// XXXX:XXXX.", the step as two groups of four hexadecimal digits.
struct OverflowText {
  char text[32];
  std::string_view view() const { return {text, sizeof text - 1}; }
};
OverflowText OverflowMessage(uint32_t step);
