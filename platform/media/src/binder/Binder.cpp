/*
 * Gives local binder objects a death-notification list and delivers the notices on one shared
 * background thread. linkToDeath and unlinkToDeath edit the list under its lock. sendObituary
 * marks the binder dead once, moves every link out as a notice and posts them; after that, link
 * and unlink fail with DEAD_OBJECT and isBinderAlive reports false. The obituary thread starts on
 * the first post, takes notices in the order they were posted and calls binderDied without holding
 * its lock.
 */
#include <binder/Binder.h>

#include <android/log.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace android {

namespace {

// The dead binder is held weakly, so a pending notice does not keep it alive.
struct Notice {
  sp<IBinder::DeathRecipient> recipient;
  wp<IBinder> who;
};

// The thread that tells death recipients, as a client's binder thread does
// on a handset. It lives for the rest of the process (state never freed, so
// nothing is destroyed under it at exit).
class ObituaryThread {
 public:
  static ObituaryThread& Get() {
    static ObituaryThread* thread = new ObituaryThread();
    return *thread;
  }

  void post(std::vector<Notice> notices) {
    std::lock_guard<std::mutex> lock(mLock);
    if (!mStarted) {
      mStarted = true;
      // Started lazily under the lock, so only one thread is created however many threads post.
      std::thread(&ObituaryThread::run, this).detach();
    }
    for (Notice& n : notices) mQueue.push_back(std::move(n));
    mWake.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mLock);
    for (;;) {
      mWake.wait(lock, [this] { return !mQueue.empty(); });
      Notice notice = std::move(mQueue.front());
      mQueue.pop_front();
      // The lock is dropped around binderDied so a recipient may post or link to another binder
      // without deadlocking; clearing the recipient before relocking also lets its possible
      // destruction run outside the lock.
      lock.unlock();
      notice.recipient->binderDied(notice.who);
      notice.recipient.clear();
      lock.lock();
    }
  }

  std::mutex mLock;
  std::condition_variable mWake;
  std::deque<Notice> mQueue;
  bool mStarted = false;
};

}  // namespace

struct BBinder::Obituaries {
  struct Link {
    sp<DeathRecipient> recipient;
    void* cookie;
    uint32_t flags;
  };
  mutable std::mutex lock;
  std::vector<Link> links;
  bool dead = false;
};

BBinder::BBinder() : mObituaries(new Obituaries()) {}

BBinder::~BBinder() { delete mObituaries; }

const String16& BBinder::getInterfaceDescriptor() const {
  static const String16 kEmpty("");
  return kEmpty;
}

status_t BBinder::linkToDeath(const sp<DeathRecipient>& recipient, void* cookie, uint32_t flags) {
  if (recipient == nullptr) return BAD_VALUE;
  std::lock_guard<std::mutex> lock(mObituaries->lock);
  if (mObituaries->dead) return DEAD_OBJECT;
  mObituaries->links.push_back(Obituaries::Link{recipient, cookie, flags});
  return OK;
}

status_t BBinder::unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie, uint32_t flags,
                                wp<DeathRecipient>* outRecipient) {
  std::lock_guard<std::mutex> lock(mObituaries->lock);
  if (mObituaries->dead) return DEAD_OBJECT;
  std::vector<Obituaries::Link>& links = mObituaries->links;
  for (auto it = links.begin(); it != links.end(); ++it) {
    // Matches by recipient pointer and cookie only; flags play no part, and only the first
    // matching link is removed.
    if (it->recipient.get() != recipient.unsafe_get() || it->cookie != cookie) continue;
    (void)flags;
    if (outRecipient != nullptr) *outRecipient = wp<DeathRecipient>(it->recipient);
    links.erase(it);
    return OK;
  }
  return NAME_NOT_FOUND;
}

bool BBinder::isBinderAlive() const {
  std::lock_guard<std::mutex> lock(mObituaries->lock);
  return !mObituaries->dead;
}

status_t BBinder::pingBinder() { return isBinderAlive() ? OK : DEAD_OBJECT; }

bool BBinder::sendObituary() {
  std::vector<Notice> notices;
  {
    std::lock_guard<std::mutex> lock(mObituaries->lock);
    // A second call returns false and sends nothing.
    if (mObituaries->dead) return false;
    mObituaries->dead = true;
    for (Obituaries::Link& link : mObituaries->links) {
      notices.push_back(Notice{link.recipient, wp<IBinder>(this)});
    }
    mObituaries->links.clear();
  }
  __android_log_print(ANDROID_LOG_DEBUG, "Binder", "binder %p died, %zu recipient(s) to tell",
                      static_cast<void*>(this), notices.size());
  if (!notices.empty()) ObituaryThread::Get().post(std::move(notices));
  return true;
}

}  // namespace android
