/*
 * Wraps a pthread mutex and a condition variable. Each call that returns a status gives 0 or the
 * negated pthread error, so tryLock on a held mutex gives -EBUSY. Condition is a friend of Mutex
 * so that its waits can pass the raw pthread mutex, which the caller must already hold.
 */
#ifndef PLATFORM_UTILS_THREADS_H
#define PLATFORM_UTILS_THREADS_H

// Mutex and Condition over POSIX threads, with the platform's names.

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include <utils/Errors.h>

namespace android {

class Mutex {
 public:
  Mutex() { pthread_mutex_init(&mMutex, nullptr); }
  explicit Mutex(const char*) { pthread_mutex_init(&mMutex, nullptr); }
  ~Mutex() { pthread_mutex_destroy(&mMutex); }
  status_t lock() { return -pthread_mutex_lock(&mMutex); }
  void unlock() { pthread_mutex_unlock(&mMutex); }
  status_t tryLock() { return -pthread_mutex_trylock(&mMutex); }

  // Holds the mutex for the lifetime of the scope.
  class Autolock {
   public:
    explicit Autolock(Mutex& m) : mLock(m) { mLock.lock(); }
    explicit Autolock(Mutex* m) : mLock(*m) { mLock.lock(); }
    // Unlocks on every exit from the scope, including early returns and exceptions.
    ~Autolock() { mLock.unlock(); }

   private:
    Mutex& mLock;
  };

 private:
  friend class Condition;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  pthread_mutex_t mMutex;
};

typedef Mutex::Autolock AutoMutex;

class Condition {
 public:
  Condition() { pthread_cond_init(&mCond, nullptr); }
  ~Condition() { pthread_cond_destroy(&mCond); }
  status_t wait(Mutex& mutex) { return -pthread_cond_wait(&mCond, &mutex.mMutex); }
  // Waits at most reltime nanoseconds; TIMED_OUT when the time passed.
  status_t waitRelative(Mutex& mutex, int64_t reltime) {
    struct timespec ts;
    // The deadline is absolute CLOCK_REALTIME time, the default clock of a condition created with
    // null attributes, so changes to the wall clock move it. Nanoseconds carry into seconds: with
    // tv_nsec 900000000 and reltime 1500000000, ns is 1400000000, tv_sec grows by 2 and tv_nsec
    // becomes 400000000.
    clock_gettime(CLOCK_REALTIME, &ts);
    int64_t ns = ts.tv_nsec + reltime % 1000000000LL;
    ts.tv_sec += (time_t)(reltime / 1000000000LL + ns / 1000000000LL);
    ts.tv_nsec = (long)(ns % 1000000000LL);
    return -pthread_cond_timedwait(&mCond, &mutex.mMutex, &ts);
  }
  void signal() { pthread_cond_signal(&mCond); }
  void broadcast() { pthread_cond_broadcast(&mCond); }

 private:
  Condition(const Condition&) = delete;
  Condition& operator=(const Condition&) = delete;
  pthread_cond_t mCond;
};

}  // namespace android

#endif
