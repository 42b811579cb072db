#ifndef COMMON_MONOTONICCLOCK_H
#define COMMON_MONOTONICCLOCK_H

// Milliseconds of the monotonic clock: real elapsed time, unaffected when the
// wall clock is set (or simulated, as on the test handset). Only differences
// between two readings mean anything.

#include <stdint.h>
#include <time.h>

inline int64_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

#endif  // COMMON_MONOTONICCLOCK_H
