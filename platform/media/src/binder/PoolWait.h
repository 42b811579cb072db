#ifndef PLATFORM_MEDIA_SRC_BINDER_POOLWAIT_H
#define PLATFORM_MEDIA_SRC_BINDER_POOLWAIT_H

// For services that call back into the process: callbacks may only run once
// the process started its binder thread pool.

#include <atomic>

namespace android {

// Blocks until the pool is started or `stop` is true (re-checked whenever
// WakeThreadPoolWaiters() runs). Returns whether the pool is started.
bool WaitForThreadPool(const std::atomic<bool>& stop);
void WakeThreadPoolWaiters();

}  // namespace android

#endif
