#ifndef HALYARD_NET_CRITICALSECTIONLOCK_H
#define HALYARD_NET_CRITICALSECTIONLOCK_H

#include <pthread.h>

#include "net/UnableCopy.h"

// A recursive mutex: the owning thread may lock it again without blocking.
// Every Lock needs its own UnLock.
class CriticalSectionLock : public UnableCopy {
 public:
  CriticalSectionLock();
  ~CriticalSectionLock();

  // Results of pthread_mutex_lock / pthread_mutex_unlock (0 on success).
  int Lock();
  int UnLock();

  // The mutex itself, for condition-variable waits.
  pthread_mutex_t* GetMutexObject() { return &m_mutex; }

 private:
  pthread_mutex_t m_mutex;
};

#endif
