// The accrual of interest on the dialogue's numbers.
#pragma once

// Amount := (Amount x Rate) / 100 + Amount, exactly Count times (none for a
// zero or negative count): first the product, then the quotient, then the
// sum, each rounded to the extended format. An overflow ends the program
// with run-time error 205; the break key is heeded while it runs.
void AccrueInterest();
