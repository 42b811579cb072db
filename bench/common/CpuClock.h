#ifndef BENCH_COMMON_CPUCLOCK_H
#define BENCH_COMMON_CPUCLOCK_H

// Seconds of CPU time used so far by the whole process (every thread), for
// benchmarks that report cost beside elapsed time. Only differences between
// two readings mean anything.

#include <time.h>

inline double ProcessCpuSeconds() {
  struct timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

#endif  // BENCH_COMMON_CPUCLOCK_H
