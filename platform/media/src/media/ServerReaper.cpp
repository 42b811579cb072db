#include "media/ServerReaper.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace android {

namespace {

// Lives for the rest of the process (never destroyed, so no exit handler
// tears it down under the thread).
struct Reaper {
  std::mutex lock;
  std::condition_variable wake;
  std::condition_variable idle;
  std::deque<std::function<void()>> queue;
  bool busy = false;
  bool started = false;

  void run() {
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
      wake.wait(hold, [this] { return !queue.empty(); });
      std::function<void()> work = std::move(queue.front());
      queue.pop_front();
      busy = true;
      hold.unlock();
      work();
      work = nullptr;  // what it held goes here too, not under the lock
      hold.lock();
      busy = false;
      if (queue.empty()) idle.notify_all();
    }
  }
};

Reaper& TheReaper() {
  static Reaper* reaper = new Reaper();
  return *reaper;
}

}  // namespace

void ReapLater(std::function<void()> work) {
  Reaper& r = TheReaper();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!r.started) {
    r.started = true;
    std::thread(&Reaper::run, &r).detach();
  }
  r.queue.push_back(std::move(work));
  r.wake.notify_one();
}

void WaitUntilReaped() {
  Reaper& r = TheReaper();
  std::unique_lock<std::mutex> hold(r.lock);
  r.idle.wait(hold, [&r] { return r.queue.empty() && !r.busy; });
}

}  // namespace android
