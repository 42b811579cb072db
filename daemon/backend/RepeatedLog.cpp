#include "RepeatedLog.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "DaemonLog.h"

namespace {

struct LineState {
  bool seen;
  int64_t period_start_ms;  // last full line or summary
  int64_t last_ms;          // last occurrence
  uint32_t unreported;      // occurrences since period_start_ms not logged
};

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
LineState g_lines[kRepeatLineCount];

// Real time even where the platform's wall clock is simulated.
int64_t NowMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

enum Emit { kNothing, kLine, kSummary };

}  // namespace

void RepeatedLog(RepeatedLine line, int priority, const char* format, ...) {
  if (line < 0 || line >= kRepeatLineCount) return;
  const int64_t now = NowMs();
  uint32_t left_over = 0;  // count of an earlier burst never summarised
  uint32_t summarised = 0;
  Emit emit;
  pthread_mutex_lock(&g_mutex);
  LineState& s = g_lines[line];
  if (!s.seen || now - s.last_ms >= REPEATED_LOG_PERIOD_MS) {
    left_over = s.unreported;
    s.seen = true;
    s.period_start_ms = now;
    s.unreported = 0;
    emit = kLine;
  } else if (now - s.period_start_ms >= REPEATED_LOG_PERIOD_MS) {
    summarised = s.unreported + 1;
    s.period_start_ms = now;
    s.unreported = 0;
    emit = kSummary;
  } else {
    s.unreported++;
    emit = kNothing;
  }
  s.last_ms = now;
  pthread_mutex_unlock(&g_mutex);
  if (emit == kNothing) return;

  char text[160];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (left_over > 0) __android_log_print(priority, DAEMON_LOG_TAG, "repeated %u times: %s", left_over, text);
  if (emit == kLine) {
    __android_log_print(priority, DAEMON_LOG_TAG, "%s", text);
  } else {
    __android_log_print(priority, DAEMON_LOG_TAG, "repeated %u times: %s", summarised, text);
  }
}

void RepeatedLog_Reset() {
  pthread_mutex_lock(&g_mutex);
  memset(g_lines, 0, sizeof g_lines);
  pthread_mutex_unlock(&g_mutex);
}
