/*
 * Implements an auto-reset event from a pthread mutex, a condition variable on the monotonic
 * clock, and a signalled flag guarded by the mutex. CreateEvent must succeed before SetEvent or a
 * wait can succeed. A signal set while no thread waits is kept, not lost. Each successful wait
 * consumes it, so one SetEvent releases one waiter.
 */
#include "TimedEvent.h"

#include <errno.h>
#include <time.h>

#include "net/NetErrors.h"

TimedEvent::TimedEvent() { pthread_mutex_init(&mutex_, nullptr); }

TimedEvent::~TimedEvent() {
  CloseEvent();
  pthread_mutex_destroy(&mutex_);
}

int TimedEvent::CreateEvent() {
  pthread_mutex_lock(&mutex_);
  // A repeated CreateEvent on an existing event also drops any pending signal.
  signalled_ = false;
  int ret = NET_OK;
  if (!created_) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Timed waits then do not stretch or shrink when the wall clock is changed; the deadline is
    // taken from the same clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    if (pthread_cond_init(&cond_, &attr) == 0) {
      created_ = true;
    } else {
      ret = NET_ERR_EVENT_CREATE;
    }
    pthread_condattr_destroy(&attr);
  }
  pthread_mutex_unlock(&mutex_);
  return ret;
}

int TimedEvent::SetEvent() {
  pthread_mutex_lock(&mutex_);
  int ret = NET_ERR_EVENT_SIGNAL;
  if (created_ && pthread_cond_signal(&cond_) == 0) {
    signalled_ = true;
    ret = NET_OK;
  }
  pthread_mutex_unlock(&mutex_);
  return ret;
}

int TimedEvent::WaitForSingleObject() { return WaitForSingleObject(-1); }

int TimedEvent::WaitForSingleObject(int ms) {
  struct timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  if (ms >= 0) {
    // With the clock at 7 s 600000000 ns and ms 1500, the sum is 8 s 1100000000 ns, which the
    // carry turns into 9 s 100000000 ns.
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
  }
  pthread_mutex_lock(&mutex_);
  int ret = created_ ? NET_OK : NET_ERR_EVENT_SIGNAL;
  // The loop absorbs spurious wake-ups; ETIMEDOUT or any other wait error ends it.
  while (ret == NET_OK && !signalled_) {
    ret = ms < 0 ? pthread_cond_wait(&cond_, &mutex_)
                 : pthread_cond_timedwait(&cond_, &mutex_, &deadline);
  }
  if (ret == NET_OK) signalled_ = false;
  pthread_mutex_unlock(&mutex_);
  return ret;
}

int TimedEvent::CloseEvent() {
  pthread_mutex_lock(&mutex_);
  int ret = NET_OK;
  if (created_) {
    // Once closed, waits fail at once and SetEvent returns its error until CreateEvent runs again.
    created_ = false;
    if (pthread_cond_destroy(&cond_) != 0) ret = NET_ERR_EVENT_CLOSE;
  }
  pthread_mutex_unlock(&mutex_);
  return ret;
}
