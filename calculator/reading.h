// Numbers read from standard input as the line editor hands it over: the
// first token after blanks and line ends, converted whole or rejected, with
// an input status that a rejected token sets and the dialogue takes.
#pragma once

#include <cstdint>

#include "number/arithmetic.h"

// The longest token of an amount or a rate, and of a count; a longer run of
// characters is cut there, its rest left for the next read.
inline constexpr int ExtendedTokenLimit = 64;
inline constexpr int CountTokenLimit = 32;

// Invalid numeric format, the status a rejected token leaves.
inline constexpr int InvalidNumericFormat = 106;

// Program-wide input status: 0, or the code of the last failed read.
extern int InputStatus;
// The next character of the typed line to read (see InputText); a new line
// is read once it reaches InputLength.
extern uint8_t InputPos;

// Reads an amount or a rate (a token of at most 64 characters).
void ReadExtended(Number& value);
// Reads a count (a token of at most 32 characters).
void ReadCount(int32_t& value);
// Discards the rest of the current line, its line end included; does
// nothing while an input error is pending.
void FinishInputLine();
// Returns the input status and clears it.
int TakeInputStatus();
