// The accrual of interest.
#pragma once

#include <cstdint>

// amount := (amount x rate) / 100 + amount, exactly count times (none for a
// zero or negative count): first the product, then the quotient, then the
// sum, each rounded to the extended format; returns the amount accrued.
// Where the amount comes back to an earlier value the remaining steps are
// skipped whole cycles at a time, with the same result to the last bit. An
// overflow ends the program with run-time error 205; the terminal is kept
// shown and the break key heeded while it runs.
long double Accrue(long double amount, long double rate, int32_t count);
