#ifndef COMMON_MONOTONICCLOCK_H
#define COMMON_MONOTONICCLOCK_H

// Readings of the monotonic clock: real elapsed time, unaffected when the
// wall clock is set (or simulated, as on the test handset). Only differences
// between two readings mean anything.

#include <stdint.h>
#include <time.h>

// Nanoseconds.
inline int64_t MonotonicNs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Whole milliseconds.
inline int64_t MonotonicMs() { return MonotonicNs() / 1000000; }

// Seconds with sub-microsecond resolution, for measuring durations.
inline double MonotonicSeconds() { return static_cast<double>(MonotonicNs()) / 1e9; }

#endif  // COMMON_MONOTONICCLOCK_H
