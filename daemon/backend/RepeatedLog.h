#ifndef DAEMON_REPEATEDLOG_H
#define DAEMON_REPEATEDLOG_H

// Error lines that a failing driver or library would repeat on every cycle
// (a missing device, a request that fails at once). Each has a slot here; the
// first occurrence is logged as it stands, later ones within the summary
// period are counted, and at most one line per period reports them:
// "repeated <n> times: <the line>". A line that comes back after a quiet
// period starts over (first the count left over, if any, then the line).
//
// Safe from any thread; costs nothing while nothing fails.

#include <android/log.h>

enum RepeatedLine {
  kRepeatMagFlag,
  kRepeatOrientationFlag,
  kRepeatGyroFlag,
  kRepeatOpenStatus,
  kRepeatMagInit,
  kRepeatMagRead,
  kRepeatAccelRead,
  kRepeatPostureWrite,
  kRepeatCalibratedWrite,
  kRepeatGyroWrite,
  kRepeatMuiAccel,
  kRepeatCalAccel,
  kRepeatCalMag,
  kRepeatMuiMag,
  kRepeatMuiClose,
  kRepeatMuiOpen,
  kRepeatCalClose,
  kRepeatCalOpen,
  kRepeatBuffersUsed,
  kRepeatLineCount
};

// At most one summary per line and period.
#define REPEATED_LOG_PERIOD_MS 5000

// Logs the formatted line under the daemon tag at `priority`, subject to the
// rule above.
void RepeatedLog(RepeatedLine line, int priority, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Forgets every line seen (daemon start, tests).
void RepeatedLog_Reset();

#define DLOGE_REPEATED(line, ...) RepeatedLog(line, ANDROID_LOG_ERROR, __VA_ARGS__)

#endif  // DAEMON_REPEATEDLOG_H
