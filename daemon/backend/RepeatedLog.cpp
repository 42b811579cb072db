/*
 * Rate-limits repeated error lines. Count updates the per-line timing state under its own mutex
 * and picks one of three outcomes: log nothing, log the line, or log a summary. RepeatedLog then
 * formats and prints outside that mutex.
 */
#include "RepeatedLog.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "DaemonLog.h"
#include "MonotonicClock.h"
#include "ScopedLock.h"

namespace {

struct LineState {
  bool seen;
  int64_t period_start_ms;  // last full line or summary
  int64_t last_ms;          // last occurrence
  uint32_t unreported;      // occurrences since period_start_ms not logged
};

pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
LineState g_lines[kRepeatLineCount];

enum Emit { kNothing, kLine, kSummary };

// Counts one occurrence of `line` at `now` and says what to log for it.
Emit Count(RepeatedLine line, int64_t now, uint32_t* left_over, uint32_t* summarised) {
  ScopedLock hold(&g_mutex);
  LineState& s = g_lines[line];
  Emit emit;
  // A new burst starts on first use, or after a quiet gap of a full period since the last
  // occurrence. In that case the count still pending from the old burst is handed out so it is not
  // lost. Example: last occurrence at 1000 ms and now at 6000 ms gives kLine.
  if (!s.seen || now - s.last_ms >= REPEATED_LOG_PERIOD_MS) {
    *left_over = s.unreported;
    s.seen = true;
    s.period_start_ms = now;
    s.unreported = 0;
    emit = kLine;
  } else if (now - s.period_start_ms >= REPEATED_LOG_PERIOD_MS) {
    *summarised = s.unreported + 1;
    s.period_start_ms = now;
    s.unreported = 0;
    emit = kSummary;
  } else {
    s.unreported++;
    emit = kNothing;
  }
  // last_ms moves on every call, so steady repeats never look like a quiet gap. Only the
  // period_start_ms check then ends them. Example: a repeat every 100 ms from 0 counts 49 repeats,
  // and the call at 5000 ms reports 50.
  s.last_ms = now;
  return emit;
}

}  // namespace

void RepeatedLog(RepeatedLine line, int priority, const char* format, ...) {
  if (line < 0 || line >= kRepeatLineCount) return;
  uint32_t left_over = 0;  // count of an earlier burst never summarised
  uint32_t summarised = 0;
  const Emit emit = Count(line, MonotonicMs(), &left_over, &summarised);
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
  ScopedLock hold(&g_mutex);
  memset(g_lines, 0, sizeof g_lines);
}
