#include <binder/IPCThreadState.h>
#include <binder/ProcessState.h>

#include <atomic>

namespace android {

// Counted so tests can see the call was made.
std::atomic<unsigned long> g_flushCommandsCalls{0};

IPCThreadState* IPCThreadState::self() {
  static thread_local IPCThreadState state;
  return &state;
}

void IPCThreadState::flushCommands() { g_flushCommandsCalls.fetch_add(1); }

void IPCThreadState::joinThreadPool(bool) { ProcessState::self()->startThreadPool(); }

}  // namespace android

extern "C" unsigned long platform_binder_flush_commands_count() {
  return android::g_flushCommandsCalls.load();
}
