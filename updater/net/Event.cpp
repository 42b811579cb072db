/*
 * Builds an auto-reset event from a flag and a condition variable on the monotonic clock, both
 * guarded by the event's own recursive mutex. SetEvent sets the flag and signals. A waiter loops
 * until the flag is set and then clears it, so spurious wakeups are absorbed and a signal given
 * before the wait is not lost.
 */
#include "net/Event.h"

#include <time.h>

#include "MonotonicClock.h"
#include "net/AutoLock.h"
#include "net/NetErrors.h"

Event::Event() : m_signalled(false), m_created(false) {}

Event::~Event() {
  if (m_created) CloseEvent();
}

int Event::CreateEvent() {
  AutoLock<CriticalSectionLock> guard(&m_lock);
  m_signalled = false;
  // Creating again clears any pending signal but keeps the existing condition variable.
  if (m_created) return NET_OK;
  // Timed waits count on the monotonic clock, untouched when the wall clock
  // is set.
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  int rc = pthread_cond_init(&m_cond, &attr);
  pthread_condattr_destroy(&attr);
  if (rc != 0) return NET_ERR_EVENT_CREATE;
  m_created = true;
  return NET_OK;
}

int Event::SetEvent() {
  AutoLock<CriticalSectionLock> guard(&m_lock);
  if (!m_created || pthread_cond_signal(&m_cond) != 0) return NET_ERR_EVENT_SIGNAL;
  m_signalled = true;
  return NET_OK;
}

int Event::WaitForSingleObject() { return WaitForSingleObject(-1); }

int Event::WaitForSingleObject(int ms) {
  // Example: deadlineMs 5500 gives tv_sec 5 and tv_nsec 500000000. With a negative ms the deadline
  // is computed but never used.
  const int64_t deadlineMs = MonotonicMs() + (ms < 0 ? 0 : ms);
  struct timespec deadline;
  deadline.tv_sec = static_cast<time_t>(deadlineMs / 1000);
  deadline.tv_nsec = static_cast<long>(deadlineMs % 1000) * 1000000L;
  AutoLock<CriticalSectionLock> guard(&m_lock);
  if (!m_created) return NET_ERR_EVENT_SIGNAL;
  while (!m_signalled) {
    int rc = ms < 0 ? pthread_cond_wait(&m_cond, m_lock.GetMutexObject())
                    : pthread_cond_timedwait(&m_cond, m_lock.GetMutexObject(), &deadline);
    // A time-out returns ETIMEDOUT and leaves the flag untouched.
    if (rc != 0) return rc;
  }
  m_signalled = false;
  return NET_OK;
}

int Event::CloseEvent() {
  AutoLock<CriticalSectionLock> guard(&m_lock);
  if (!m_created) return NET_OK;
  m_created = false;
  if (pthread_cond_destroy(&m_cond) != 0) return NET_ERR_EVENT_CLOSE;
  return NET_OK;
}
