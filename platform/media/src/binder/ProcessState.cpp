/*
 * Records once per process that the binder thread pool started and wakes threads blocked in
 * WaitForThreadPool. The flag only goes from false to true, and all its reads and writes share
 * g_poolLock with the condition variable.
 */
#include <binder/ProcessState.h>

#include <android/log.h>

#include "binder/PoolWait.h"

#include <condition_variable>
#include <mutex>

namespace android {

namespace {
std::mutex g_poolLock;
std::condition_variable g_poolStarted;
bool g_started = false;
}  // namespace

ProcessState::ProcessState() {}
ProcessState::~ProcessState() {}

sp<ProcessState> ProcessState::self() {
  static sp<ProcessState> gSelf = new ProcessState();
  return gSelf;
}

void ProcessState::startThreadPool() {
  std::lock_guard<std::mutex> lock(g_poolLock);
  if (!g_started) {
    g_started = true;
    __android_log_print(ANDROID_LOG_DEBUG, "ProcessState", "binder thread pool started");
  }
  g_poolStarted.notify_all();
}

bool ProcessState::isThreadPoolStarted() const {
  std::lock_guard<std::mutex> lock(g_poolLock);
  return g_started;
}

}  // namespace android

namespace android {

bool WaitForThreadPool(const std::atomic<bool>& stop) {
  std::unique_lock<std::mutex> lock(g_poolLock);
  g_poolStarted.wait(lock, [&] { return g_started || stop.load(); });
  return g_started;
}

void WakeThreadPoolWaiters() {
  // Taking the lock before notifying means a waiter between its predicate check and its wait
  // cannot miss a stop set before this call.
  std::lock_guard<std::mutex> lock(g_poolLock);
  g_poolStarted.notify_all();
}

}  // namespace android
