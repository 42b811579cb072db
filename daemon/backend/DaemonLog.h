#ifndef DAEMON_DAEMONLOG_H
#define DAEMON_DAEMONLOG_H

// Log helpers of the daemon core: every line under the tag "[Tavi][Daemon]",
// debug priority for banner, trace and data lines, error priority for
// failures. Trace lines are gated by debug-flag bit 0, data lines by bit 1.

#include <android/log.h>

#include "DaemonState.h"

#define DAEMON_LOG_TAG "[Tavi][Daemon]"

#define DLOGD(...) __android_log_print(ANDROID_LOG_DEBUG, DAEMON_LOG_TAG, __VA_ARGS__)
#define DLOGE(...) __android_log_print(ANDROID_LOG_ERROR, DAEMON_LOG_TAG, __VA_ARGS__)
#define DTRACE(...)                          \
  do {                                       \
    if (Daemon_TraceOn()) DLOGD(__VA_ARGS__); \
  } while (0)
#define DDATA(...)                          \
  do {                                      \
    if (Daemon_DataOn()) DLOGD(__VA_ARGS__); \
  } while (0)

#endif  // DAEMON_DAEMONLOG_H
