// The program's one pseudo-random generator: a 32-bit linear congruential
// sequence, seeded once from the time of day.
#pragma once

#include <cstdint>

// The generator's state; every draw steps it once.
extern uint32_t RandomSeed;

// Steps the seed to seed * 134775813 + 1 (modulo 2^32) and returns
// (seed * n) div 2^32, a number from 0 to n - 1 (0 when n is 0).
uint32_t RandomBelow(uint32_t n);

// Seeds the generator from a time of day:
// (second * 256 + hundredths) * 65536 + hour * 256 + minute.
void SeedRandomFromTime(int hour, int minute, int second, int hundredths);
