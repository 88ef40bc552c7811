// The program's run from start to the dialogue.
#pragma once

#include "screen/console.h"

// The dialogue's window: the working area that the opening opens, less a
// column at each side.
inline constexpr Rect InputWindow = {3, 2, 67, 24};

// 80-bit extended precision, rounding to nearest with ties to even.
void SetUpExtendedArithmetic();
// Sets up the extended arithmetic, starts the console and seeds the random
// generator from the time of day.
void PrepareRun();
// Sets the text mode, plays the opening, opens the input window and runs
// the dialogue; never returns.
[[noreturn]] void PlayProgram();
