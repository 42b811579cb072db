/*
 * Filters each library log message by a per-module level threshold and forwards the survivors to
 * the host's debug sink; thresholds are plain relaxed atomics because each is read and written on
 * its own.
 */
#include "LibLog.h"

#include <atomic>

#include "LibBackend.h"

namespace {

const int kModules = 10;
std::atomic<int> g_thresholds[kModules];  // all 0 from process start

int ClampModule(int module) { return (module < 0 || module >= kModules) ? 0 : module; }
int ClampLevel(int level) { return (level < 0 || level > 3) ? 0 : level; }

}  // namespace

void LibLog(int level, int module, const char* format, ...) {
  int lvl = ClampLevel(level);
  int mod = ClampModule(module);
  // A level outside 0..3 is clamped to 0, and since thresholds are never below 0, such a message
  // always passes.
  if (lvl > g_thresholds[mod].load(std::memory_order_relaxed)) return;
  va_list args;
  va_start(args, format);
  DebugSink_Write(lvl, mod, format, args);
  va_end(args);
}

void LibLog_SetThreshold(int module, int level) {
  g_thresholds[ClampModule(module)].store(ClampLevel(level), std::memory_order_relaxed);
}
