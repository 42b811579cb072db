#ifndef HALYARD_NET_AUTOLOCK_H
#define HALYARD_NET_AUTOLOCK_H

#include "net/UnableCopy.h"

// Scoped guard: locks in the constructor, unlocks in the destructor.
template <typename LockType>
class AutoLock : public UnableCopy {
 public:
  explicit AutoLock(LockType* lock) : m_lock(lock) { m_lock->Lock(); }
  ~AutoLock() { m_lock->UnLock(); }

 private:
  LockType* m_lock;
};

#endif
