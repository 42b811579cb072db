/*
 * Wraps one pthread mutex set to recursive, so its holder may lock it again; Lock and UnLock
 * return pthread's codes unchanged.
 */
#include "net/CriticalSectionLock.h"

CriticalSectionLock::CriticalSectionLock() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attr);
  // Destroying the attribute leaves the initialised mutex as it is.
  pthread_mutexattr_destroy(&attr);
}

CriticalSectionLock::~CriticalSectionLock() { pthread_mutex_destroy(&m_mutex); }

int CriticalSectionLock::Lock() { return pthread_mutex_lock(&m_mutex); }

int CriticalSectionLock::UnLock() { return pthread_mutex_unlock(&m_mutex); }
