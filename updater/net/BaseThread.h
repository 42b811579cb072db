#ifndef HALYARD_NET_BASETHREAD_H
#define HALYARD_NET_BASETHREAD_H

#include <pthread.h>

#include "net/Event.h"
#include "net/UnableCopy.h"

// Start modes of BaseThread::CreateThread.
enum eThreadType {
  eThreadRunNow = 0,     // the body starts at once
  eThreadSuspended = 1,  // the body waits for ResumeThread
};

// A thread whose body is the subclass's ThreadProc. The object must outlive
// the thread: join it (JoinThread) before destroying the object.
class BaseThread : public UnableCopy {
 public:
  BaseThread();
  virtual ~BaseThread();

  // Starts the thread. Mode 1 first creates the start event (its code on
  // failure). 0, or 12288 when the thread cannot be created.
  int CreateThread(eThreadType type);
  // Joins the thread; `result` (may be null) receives its exit value.
  // Returns 0; also 0 for a thread that was never started.
  int JoinThread(void** result);
  // Lets a thread started in mode 1 run its body. The start event's code.
  int ResumeThread();

 protected:
  // The thread body.
  virtual void ThreadProc() = 0;

 private:
  static void* ThreadEntry(void* self);

  pthread_t m_thread;
  eThreadType m_type;
  Event m_startEvent;
  bool m_started;
};

#endif
