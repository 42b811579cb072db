#ifndef HALYARD_TIMEDEVENT_H
#define HALYARD_TIMEDEVENT_H

// An auto-reset event like the network engine's Event (same codes), whose
// wait can also end after a time-out. The update thread uses it for its
// queue so that a file whose reply never comes can be given up.

#include <pthread.h>

class TimedEvent {
 public:
  TimedEvent();
  ~TimedEvent();
  TimedEvent(const TimedEvent&) = delete;
  TimedEvent& operator=(const TimedEvent&) = delete;

  // 0, or 24576.
  int CreateEvent();
  // 0, or 24579.
  int SetEvent();
  // Blocks until signalled and consumes the signal. 0, or the wait's error.
  int WaitForSingleObject();
  // As above, but gives up after `ms` milliseconds: 0 when signalled,
  // ETIMEDOUT when the time ran out.
  int WaitForSingleObject(int ms);
  // 0, or 24577.
  int CloseEvent();

 private:
  pthread_mutex_t mutex_;
  pthread_cond_t cond_;
  bool signalled_ = false;
  bool created_ = false;
};

#endif
