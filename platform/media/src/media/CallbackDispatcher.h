#ifndef PLATFORM_MEDIA_SRC_MEDIA_CALLBACKDISPATCHER_H
#define PLATFORM_MEDIA_SRC_MEDIA_CALLBACKDISPATCHER_H

// Delivers one node's messages to its observer on a thread of its own (the
// client's binder thread), in the order they were posted, one at a time.
// Nothing is delivered before the process has started its binder thread
// pool.

#include <memory>

#include <media/IOMX.h>

namespace android {

class CallbackDispatcher {
 public:
  explicit CallbackDispatcher(const sp<IOMXObserver>& observer);
  // Same as stop().
  ~CallbackDispatcher();

  void post(const omx_message& msg);
  // Drops undelivered messages and waits for a delivery in progress (unless
  // called from inside a delivery, which then finishes on its own). Later
  // calls return at once.
  void stop();
  // Drops undelivered messages and every later one, without waiting for a
  // delivery in progress or the thread (stop() still does that).
  void silence();

  // State shared with the delivery thread.
  struct Shared;

 private:
  std::shared_ptr<Shared> mShared;
};

}  // namespace android

#endif
