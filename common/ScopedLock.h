#ifndef COMMON_SCOPEDLOCK_H
#define COMMON_SCOPEDLOCK_H

// Holds a lock for one scope: locks it on construction, unlocks it when the
// scope ends. The lock is a pthread mutex or any object with Lock() and
// Unlock(); it must outlive the guard.
//
//   ScopedLock hold(&g_mutex);

#include <pthread.h>

inline void ScopedLock_Lock(pthread_mutex_t* mutex) { pthread_mutex_lock(mutex); }
inline void ScopedLock_Unlock(pthread_mutex_t* mutex) { pthread_mutex_unlock(mutex); }
template <typename Lockable>
void ScopedLock_Lock(Lockable* lock) {
  lock->Lock();
}
template <typename Lockable>
void ScopedLock_Unlock(Lockable* lock) {
  lock->Unlock();
}

template <typename Lockable>
class ScopedLock {
 public:
  explicit ScopedLock(Lockable* lock) : lock_(lock) { ScopedLock_Lock(lock_); }
  ~ScopedLock() { ScopedLock_Unlock(lock_); }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  Lockable* lock_;
};

#endif  // COMMON_SCOPEDLOCK_H
