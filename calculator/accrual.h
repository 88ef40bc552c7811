// The accrual of interest on the dialogue's numbers.
#pragma once

// Amount := (Amount x Rate) / 100 + Amount, exactly Count times (none for a
// zero or negative count): first the product, then the quotient, then the
// sum, each rounded to the extended format. Where the amount comes back to
// an earlier value the remaining steps are skipped whole cycles at a time,
// with the same result to the last bit. An overflow ends the program with
// run-time error 205; the terminal is kept shown and the break key heeded
// while it runs.
void AccrueInterest();
