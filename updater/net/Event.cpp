#include "net/Event.h"

#include "net/AutoLock.h"
#include "net/NetErrors.h"

Event::Event() : m_signalled(false), m_created(false) {}

Event::~Event() {
  if (m_created) CloseEvent();
}

int Event::CreateEvent() {
  AutoLock<CriticalSectionLock> guard(&m_lock);
  m_signalled = false;
  if (m_created) return NET_OK;
  if (pthread_cond_init(&m_cond, nullptr) != 0) return NET_ERR_EVENT_CREATE;
  m_created = true;
  return NET_OK;
}

int Event::SetEvent() {
  AutoLock<CriticalSectionLock> guard(&m_lock);
  if (!m_created || pthread_cond_signal(&m_cond) != 0) return NET_ERR_EVENT_SIGNAL;
  m_signalled = true;
  return NET_OK;
}

int Event::WaitForSingleObject() {
  AutoLock<CriticalSectionLock> guard(&m_lock);
  if (!m_created) return NET_ERR_EVENT_SIGNAL;
  while (!m_signalled) {
    int rc = pthread_cond_wait(&m_cond, m_lock.GetMutexObject());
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
