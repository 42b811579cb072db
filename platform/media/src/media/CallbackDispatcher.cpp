#include "media/CallbackDispatcher.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "binder/PoolWait.h"

namespace android {

// State shared with the delivery thread, which may outlive the dispatcher
// when stop() runs on that thread.
struct CallbackDispatcher::Shared {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<omx_message> queue;
  std::atomic<bool> stop{false};
  std::atomic<bool> released{false};  // the thread was joined or detached
  sp<IOMXObserver> observer;
  std::thread thread;
};

namespace {

void Deliver(std::shared_ptr<CallbackDispatcher::Shared> s);

}  // namespace

CallbackDispatcher::CallbackDispatcher(const sp<IOMXObserver>& observer)
    : mShared(std::make_shared<Shared>()) {
  mShared->observer = observer;
  mShared->thread = std::thread(Deliver, mShared);
}

CallbackDispatcher::~CallbackDispatcher() { stop(); }

void CallbackDispatcher::post(const omx_message& msg) {
  std::lock_guard<std::mutex> lock(mShared->lock);
  if (mShared->stop) return;
  mShared->queue.push_back(msg);
  mShared->wake.notify_one();
}

void CallbackDispatcher::silence() {
  std::lock_guard<std::mutex> lock(mShared->lock);
  mShared->stop = true;
  mShared->queue.clear();
  mShared->wake.notify_all();
}

void CallbackDispatcher::stop() {
  std::shared_ptr<Shared> s = mShared;
  {
    std::lock_guard<std::mutex> lock(s->lock);
    s->stop = true;
    s->queue.clear();
    s->wake.notify_all();
  }
  WakeThreadPoolWaiters();
  // Only the first caller waits for (or lets go of) the thread.
  if (s->released.exchange(true)) return;
  if (s->thread.get_id() == std::this_thread::get_id()) {
    s->thread.detach();
  } else {
    s->thread.join();
  }
}

namespace {

void Deliver(std::shared_ptr<CallbackDispatcher::Shared> s) {
  if (!WaitForThreadPool(s->stop)) return;
  std::unique_lock<std::mutex> lock(s->lock);
  for (;;) {
    s->wake.wait(lock, [&] { return s->stop || !s->queue.empty(); });
    if (s->stop) break;
    omx_message msg = s->queue.front();
    s->queue.pop_front();
    sp<IOMXObserver> observer = s->observer;
    lock.unlock();
    observer->onMessage(msg);
    lock.lock();
  }
  // The observer reference goes with the thread's last use of the state.
  sp<IOMXObserver> observer = s->observer;
  s->observer.clear();
  lock.unlock();
}

}  // namespace

}  // namespace android
