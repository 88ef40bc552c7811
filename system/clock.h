// The operating system's monotonic clock, on POSIX and on Windows, and the
// units time is counted in. On the ground floor: it uses nothing of the
// program.
#pragma once

#include <cstdint>

// Time in nanoseconds, as the clocks give it and the waits take it.
inline constexpr int64_t NsPerMs = 1000000;
inline constexpr int64_t NsPerSecond = 1000 * NsPerMs;

// The monotonic clock, in nanoseconds from an arbitrary start; safe in a
// signal handler. On Windows, the performance counter.
int64_t MonotonicNs();
