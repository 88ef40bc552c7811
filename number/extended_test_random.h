// What the tests of the software extended type share: a seeded generator
// and the draws they make from it, and the number of cases a run takes,
// which a variable of the environment can raise for a long run; and the
// bits of a value as text, from the tests' values.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>

#include "number/test_values.h"

using Random = std::mt19937_64;

inline uint64_t Below(Random& random, uint64_t n) {
  return random() % n;
}
inline bool OneIn(Random& random, uint64_t n) {
  return Below(random, n) == 0;
}
// A whole number from low to high, both included.
inline int32_t Between(Random& random, int32_t low, int32_t high) {
  return low + static_cast<int32_t>(Below(random, static_cast<uint64_t>(high - low) + 1));
}
inline uint16_t RandomSign(Random& random) {
  return OneIn(random, 2) ? 0x8000 : 0;
}

// The count the variable name gives, where it is a positive number, else
// fallback.
inline int64_t CountFromEnvironment(const char* name, int64_t fallback) {
  const char* text = std::getenv(name);
  const long long count = text == nullptr ? 0 : std::strtoll(text, nullptr, 10);
  return count > 0 ? count : fallback;
}
