#ifndef DAEMON_TRUNCATE_H
#define DAEMON_TRUNCATE_H

// Truncation toward zero into a driver payload word. Values outside the
// int32 range saturate and NaN gives 0, so a diverging algorithm can never
// make the conversion undefined.

#include <stdint.h>

inline int32_t TruncToInt32(double v) {
  if (!(v == v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

#endif  // DAEMON_TRUNCATE_H
