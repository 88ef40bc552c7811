// The interest dialogue: an amount, a rate in per cent and a count, the
// accrual, and the result line, over and over until a zero amount.
#pragma once

#include <cstdint>

#include "number/arithmetic.h"

// The dialogue's program-wide numbers.
extern Number Amount;  // entered, then accrued in place
extern Number Rate;    // in per cent, as entered
extern int32_t Count;  // how many times the interest is accrued

// Runs the dialogue; it ends the program and never returns.
[[noreturn]] void RunDialogue();
