/*
 * Starts a pthread on ThreadEntry, which runs the subclass's ThreadProc, in mode 1 only after
 * ResumeThread sets the start event. m_started lets JoinThread be called safely on a thread that
 * never started, and makes a second join a no-op.
 */
#include "net/BaseThread.h"

#include "net/NetErrors.h"

BaseThread::BaseThread() : m_thread(), m_type(eThreadRunNow), m_started(false) {}

BaseThread::~BaseThread() {}

int BaseThread::CreateThread(eThreadType type) {
  m_type = type;
  if (type == eThreadSuspended) {
    int rc = m_startEvent.CreateEvent();
    if (rc != NET_OK) return rc;
  }
  if (pthread_create(&m_thread, nullptr, &BaseThread::ThreadEntry, this) != 0) {
    // No handle is kept for a thread that did not start.
    return NET_ERR_THREAD_CREATE;
  }
  m_started = true;
  return NET_OK;
}

void* BaseThread::ThreadEntry(void* self) {
  BaseThread* thread = static_cast<BaseThread*>(self);
  // Blocks here until ResumeThread, so the body never starts early.
  if (thread->m_type == eThreadSuspended) thread->m_startEvent.WaitForSingleObject();
  thread->ThreadProc();
  return nullptr;
}

int BaseThread::JoinThread(void** result) {
  if (!m_started) return NET_OK;
  pthread_join(m_thread, result);
  m_started = false;
  return NET_OK;
}

int BaseThread::ResumeThread() { return m_startEvent.SetEvent(); }
