#ifndef HALYARD_NET_EVENT_H
#define HALYARD_NET_EVENT_H

#include <pthread.h>

#include "net/CriticalSectionLock.h"
#include "net/UnableCopy.h"

// Auto-reset event. Any number of SetEvent calls before a wait collapse into
// one release; each completed WaitForSingleObject consumes the signal. Owners
// that keep a queue next to an event re-signal after taking one item when
// more remain.
class Event : public UnableCopy {
 public:
  Event();
  ~Event();

  // Must be called before the first SetEvent or wait. 0, or 24576.
  int CreateEvent();
  // Wakes at most one waiter and leaves the event signalled. 0, or 24579.
  int SetEvent();
  // Blocks until the event is signalled, then clears it. No time-out.
  // Returns 0, or the wait's error (the signal is then not consumed).
  int WaitForSingleObject();
  // As above, but gives up after `ms` milliseconds of monotonic time (no
  // limit when negative): 0 when signalled, ETIMEDOUT when the time ran out.
  int WaitForSingleObject(int ms);
  // Destroys the condition variable. 0, or 24577.
  int CloseEvent();

 private:
  CriticalSectionLock m_lock;
  pthread_cond_t m_cond;
  bool m_signalled;
  bool m_created;
};

#endif
