/*
 * Converts gettimeofday's seconds and microseconds to milliseconds, with unsigned multiply and add
 * wrapping modulo 2^32.
 */
#include "TimeUtils.h"

#include <sys/time.h>

namespace time_utils {

unsigned _getTickCount_msec() {
  timeval tv;
  if (gettimeofday(&tv, nullptr) != 0) return 0;
  return static_cast<unsigned>(tv.tv_sec) * 1000u + static_cast<unsigned>(tv.tv_usec / 1000);
}

}  // namespace time_utils
