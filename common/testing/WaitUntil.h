#ifndef COMMON_TESTING_WAITUNTIL_H
#define COMMON_TESTING_WAITUNTIL_H

// Polls `pred` every `poll_ms` until it holds or `timeout_ms` of monotonic
// time have passed; returns whether it held (it is asked once more at the
// deadline). For tests waiting on another thread or process.

#include <unistd.h>

#include "MonotonicClock.h"

template <typename Pred>
bool WaitUntil(Pred pred, int timeout_ms, int poll_ms = 10) {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  while (MonotonicMs() < deadline) {
    if (pred()) return true;
    usleep(static_cast<useconds_t>(poll_ms) * 1000);
  }
  return pred();
}

#endif  // COMMON_TESTING_WAITUNTIL_H
