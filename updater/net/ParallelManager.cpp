/*
 * Carries socket events from the socket layer to handler threads. Each socket-layer callback wraps
 * its event in a pooled PostInfo stamped with the connection's serial. It queues the event on one
 * of g_HandleNetThreadNumber queues, chosen by socket number modulo that count, so every event of
 * one socket reaches the same thread in order. Each handler thread runs the events through the
 * dispatch function given to InitProtocolManager and reports failures. Queued read bytes are
 * counted per connection, so a connection whose backlog grows too large is paused and later
 * resumed. Setup creates the queues, then the socket layer, then the threads; teardown stops the
 * threads before the layer and frees the queues last.
 */
#include "net/ParallelManager.h"

#include <stdio.h>
#include <string.h>

#include <new>

#include "ReportInfo.h"
#include "net/AutoLock.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"
#include "net/TCPLayer.h"

DequeInfo* ParallelManager::m_lpDequeInfo = nullptr;
SetRealDataFunc ParallelManager::m_SetRealData = nullptr;
PostInfoPool ParallelManager::m_pool;
ReportInfo* ParallelManager::m_Report = nullptr;
TCPLayer* ParallelManager::m_pActiveLayer = nullptr;

ParallelManager::ParallelManager() : m_pTCPLayer(nullptr) {}

ParallelManager::~ParallelManager() {
  Stop();
  UnInitProtocolManager();
}

// May return early with only part of the setup done; UnInitProtocolManager frees whatever exists.
// The dispatch function, report instance and active layer are static, so every instance shares
// them.
int ParallelManager::InitProtocolManager(SetRealDataFunc dispatch) {
  m_SetRealData = dispatch;
  m_Report = ReportInfo::CreateInstance();
  if (m_Report == nullptr) return NET_ERR_NO_MEMORY;

  // The queues exist before the socket layer can call back into them.
  m_lpDequeInfo = new (std::nothrow) DequeInfo[g_HandleNetThreadNumber];
  if (m_lpDequeInfo == nullptr) return NET_ERR_NO_MEMORY;
  for (int i = 0; i < g_HandleNetThreadNumber; i++) {
    DequeInfo& deque = m_lpDequeInfo[i];
    deque.thread = pthread_t();
    deque.stop = false;
    deque.started = false;
    // Lets ThreadProc find the socket layer and pass this manager to the dispatch function.
    deque.owner = this;
    deque.backlog.reserve(16);
    deque.wakeDue = false;
    deque.event = new (std::nothrow) Event;
    if (deque.event == nullptr) return NET_ERR_NO_MEMORY;
    int rc = deque.event->CreateEvent();
    if (rc != NET_OK) return rc;
  }

  m_pTCPLayer = new (std::nothrow) TCPLayer;
  if (m_pTCPLayer == nullptr) return NET_ERR_NO_MEMORY;
  m_pActiveLayer = m_pTCPLayer;
  m_pTCPLayer->SetCallback(&ParallelManager::RecvResult, &ParallelManager::SendResult,
                           &ParallelManager::AcceptResult, &ParallelManager::ConnectResult,
                           &ParallelManager::CloseSocket);
  m_pTCPLayer->SetPassDoneCallback(&ParallelManager::PassDone);
  int rc = m_pTCPLayer->InitTCPLayer();
  if (rc != NET_OK) return rc;

  // Threads start only after the socket layer exists, because ThreadProc reads m_pTCPLayer once on
  // entry. The started flag keeps Stop from joining a thread that was never created.
  for (int i = 0; i < g_HandleNetThreadNumber; i++) {
    DequeInfo& deque = m_lpDequeInfo[i];
    if (pthread_create(&deque.thread, nullptr, &ParallelManager::ThreadProc, &deque) != 0) {
      HalyardLog("create net handle thread failed");
      return NET_ERR_THREAD_CREATE;
    }
    deque.started = true;
  }
  return NET_OK;
}

int ParallelManager::Stop() {
  if (m_lpDequeInfo != nullptr) {
    for (int i = 0; i < g_HandleNetThreadNumber; i++) {
      DequeInfo& deque = m_lpDequeInfo[i];
      {
        // The flag is set and the event signalled under the queue lock, so a thread about to wait
        // still sees the stop request.
        AutoLock<CriticalSectionLock> guard(&deque.lock);
        deque.stop = true;
        if (deque.event != nullptr) deque.event->SetEvent();
      }
      if (deque.started) {
        pthread_join(deque.thread, nullptr);
        deque.started = false;
      }
    }
  }
  // The socket layer is stopped only after every handler thread has been joined.
  if (m_pTCPLayer != nullptr) m_pTCPLayer->Stop();
  return NET_OK;
}

int ParallelManager::UnInitProtocolManager() {
  if (m_pTCPLayer != nullptr) {
    // Threads must be gone before their queues are freed.
    Stop();
    // Remaining sockets get close callbacks; their events meet stopped
    // queues and are freed there.
    m_pTCPLayer->UnInitTCPLayer();
    m_pActiveLayer = nullptr;
    delete m_pTCPLayer;
    m_pTCPLayer = nullptr;
  }
  if (m_lpDequeInfo != nullptr) {
    // Covers the case where the socket layer was never created but the queues were.
    Stop();
    for (int i = 0; i < g_HandleNetThreadNumber; i++) {
      DequeInfo& deque = m_lpDequeInfo[i];
      {
        AutoLock<CriticalSectionLock> guard(&deque.lock);
        while (!deque.queue.empty()) {
          FreePostInfo(deque.queue.front());
          deque.queue.pop_front();
        }
      }
      delete deque.event;
      deque.event = nullptr;
    }
    delete[] m_lpDequeInfo;
    m_lpDequeInfo = nullptr;
  }
  // Runs last, after every queued event has been given back to the pool.
  m_pool.Drain();
  return NET_OK;
}

int ParallelManager::ConnectServer(const char* address, unsigned short port, int* socket,
                                   uint32_t* serial) {
  if (m_pTCPLayer == nullptr) return NET_ERR_NO_MEMORY;
  return m_pTCPLayer->ConnectServer(address, port, socket, serial);
}

int ParallelManager::SendData(int socket, const char* data, int length) {
  if (m_pTCPLayer == nullptr) return NET_ERR_NO_MEMORY;
  return m_pTCPLayer->SendData(static_cast<unsigned>(socket), data, length);
}

// A serial of 0 matches every connection on that socket number.
int ParallelManager::ReleaseSocketInfo(int socket, uint32_t serial) {
  if (m_pTCPLayer == nullptr) return NET_ERR_NO_MEMORY;
  m_pTCPLayer->CloseSocket(static_cast<unsigned>(socket), serial);
  // The closed socket's number is free for the next connection: events of
  // the old connection still queued must not reach whoever gets it.
  if (m_lpDequeInfo != nullptr && socket >= 0) {
    // Picks the queue the same way PostInfoIntoDeque does, so this is the only queue that can hold
    // the socket's events.
    DequeInfo& deque = m_lpDequeInfo[socket % g_HandleNetThreadNumber];
    AutoLock<CriticalSectionLock> guard(&deque.lock);
    auto gone = [socket, serial](int s, uint32_t n) {
      return s == socket && (serial == 0 || n == serial);
    };
    deque.queue.remove_if([&](PostInfo* info) { return gone(info->socket, info->serial); },
                          [](PostInfo* info) { FreePostInfo(info); });
    // Walks backwards so that erasing an entry leaves the remaining indices valid.
    for (size_t i = deque.backlog.size(); i-- > 0;) {
      if (gone(deque.backlog[i].socket, deque.backlog[i].serial)) {
        deque.backlog.erase(deque.backlog.begin() + static_cast<long>(i));
      }
    }
  }
  return NET_OK;
}

PostInfo* ParallelManager::InitPostInfo(int socket, int kind, int length) {
  PostInfo* info = m_pool.Take(socket, kind, length);
  if (info == nullptr) return nullptr;
  // Callbacks run under the socket-list lock, so the listed connection is
  // the one the event belongs to.
  if (m_pActiveLayer != nullptr) info->serial = m_pActiveLayer->GetSocketSerial(socket);
  return info;
}

void ParallelManager::FreePostInfo(PostInfo* info) { m_pool.Give(info); }

int ParallelManager::RecvResult(int socket, char* data, int length) {
  // The bytes are copied into the event's own (recycled) buffer.
  PostInfo* info = InitPostInfo(socket, POST_RECV, length);
  if (info == nullptr) return NET_ERR_NO_MEMORY;
  if (length > 0) memcpy(info->data, data, static_cast<size_t>(length));
  info->length = length;
  return PostInfoIntoDeque(socket, info);
}

// Answers true only when an unpaused connection's queued bytes first reach g_MaxQueuedReadBytes,
// so the socket layer is asked to pause once per crossing. A connection's first read only creates
// its entry and never pauses.
bool ParallelManager::NoteQueued(DequeInfo* deque, const PostInfo* info) {
  for (ReadBacklog& b : deque->backlog) {
    if (b.socket != info->socket || b.serial != info->serial) continue;
    b.bytes += info->length;
    if (b.paused || b.bytes < g_MaxQueuedReadBytes) return false;
    b.paused = true;
    return true;
  }
  deque->backlog.push_back(ReadBacklog{info->socket, info->serial, info->length, false});
  return false;
}

// Answers true when a paused connection has drained to half the limit. With a limit of 1000, a
// connection paused at 1000 queued bytes resumes once 500 or fewer remain. An entry is erased when
// it is empty and not paused.
bool ParallelManager::NoteHandled(DequeInfo* deque, const PostInfo* info) {
  for (size_t i = 0; i < deque->backlog.size(); i++) {
    ReadBacklog& b = deque->backlog[i];
    if (b.socket != info->socket || b.serial != info->serial) continue;
    b.bytes -= info->length;
    bool resume = b.paused && b.bytes <= g_MaxQueuedReadBytes / 2;
    if (resume) b.paused = false;
    if (b.bytes <= 0 && !b.paused) deque->backlog.erase(deque->backlog.begin() + static_cast<long>(i));
    return resume;
  }
  return false;
}

int ParallelManager::SendResult(int socket) {
  PostInfo* info = InitPostInfo(socket, POST_SEND);
  if (info == nullptr) return NET_ERR_NO_MEMORY;
  return PostInfoIntoDeque(socket, info);
}

int ParallelManager::AcceptResult(int socket, unsigned short port, const char* address) {
  PostInfo* info = InitPostInfo(socket, POST_ACCEPT);
  if (info == nullptr) return NET_ERR_NO_MEMORY;
  info->port = port;
  if (address != nullptr) snprintf(info->address, sizeof(info->address), "%s", address);
  return PostInfoIntoDeque(socket, info);
}

int ParallelManager::ConnectResult(int socket, bool connected) {
  PostInfo* info = InitPostInfo(socket, POST_CONNECT);
  if (info == nullptr) return NET_ERR_NO_MEMORY;
  info->connected = connected;
  return PostInfoIntoDeque(socket, info);
}

int ParallelManager::CloseSocket(int socket) {
  PostInfo* info = InitPostInfo(socket, POST_CLOSE);
  if (info == nullptr) return NET_ERR_NO_MEMORY;
  return PostInfoIntoDeque(socket, info);
}

// With no queues, a negative socket or a stopped queue, the event is freed and NET_OK is returned.
int ParallelManager::PostInfoIntoDeque(int socket, PostInfo* info) {
  if (m_lpDequeInfo == nullptr || socket < 0) {
    FreePostInfo(info);
    return NET_OK;
  }
  DequeInfo& deque = m_lpDequeInfo[socket % g_HandleNetThreadNumber];
  AutoLock<CriticalSectionLock> guard(&deque.lock);
  if (deque.stop) {
    // Nobody will take it any more.
    FreePostInfo(info);
    return NET_OK;
  }
  // The handler takes every queued event before it waits again, so only
  // the first event of an empty queue needs to wake it.
  bool wasEmpty = deque.queue.empty();
  // On failure the event is freed here and the error goes back to the socket layer.
  if (!deque.queue.push_back(info)) {
    FreePostInfo(info);
    return NET_ERR_NO_MEMORY;
  }
  bool pause = false;
  if (info->kind == POST_RECV) {
    // Reads come from the select thread; PassDone wakes the handler for
    // all of a pass's reads at once.
    pause = NoteQueued(&deque, info);
    if (wasEmpty) deque.wakeDue = true;
  } else if (wasEmpty || deque.wakeDue) {
    deque.wakeDue = false;
    deque.event->SetEvent();
  }
  // kRecvPause is returned to the socket layer's read callback when this read pushed the
  // connection over its limit.
  return pause ? kRecvPause : NET_OK;
}

void ParallelManager::PassDone() {
  if (m_lpDequeInfo == nullptr) return;
  for (int i = 0; i < g_HandleNetThreadNumber; i++) {
    DequeInfo& deque = m_lpDequeInfo[i];
    AutoLock<CriticalSectionLock> guard(&deque.lock);
    if (!deque.wakeDue) continue;
    deque.wakeDue = false;
    deque.event->SetEvent();
  }
}

// The handler finishes an event, then accounts for it and frees it at the top of the next turn.
// Resuming and freeing happen outside the queue lock, which comes last in the lock order.
void* ParallelManager::ThreadProc(void* arg) {
  DequeInfo* deque = static_cast<DequeInfo*>(arg);
  TCPLayer* layer = deque->owner->m_pTCPLayer;
  PostInfo* done = nullptr;  // the event handled last, still to be accounted
  for (;;) {
    PostInfo* info = nullptr;
    bool resume = false;
    bool stop;
    {
      AutoLock<CriticalSectionLock> guard(&deque->lock);
      // Only read events count toward the backlog, so only they can lead to a resume.
      if (done != nullptr && done->kind == POST_RECV) resume = NoteHandled(deque, done);
      stop = deque->stop;
      if (!stop && !deque->queue.empty()) {
        info = deque->queue.front();
        deque->queue.pop_front();
      }
    }
    if (done != nullptr) {
      if (resume && layer != nullptr) layer->ResumeRead(static_cast<unsigned>(done->socket), done->serial);
      FreePostInfo(done);
      done = nullptr;
    }
    // The stop flag is checked only after the previous event has been accounted for. Events still
    // queued are never dispatched, only freed below.
    if (stop) break;
    if (info == nullptr) {
      // A wake is signalled only when an empty queue gets its first event, so the thread empties
      // the queue before it waits again.
      deque->event->WaitForSingleObject();
      continue;
    }
    HandlePostInfo(deque, info);
    done = info;
  }
  AutoLock<CriticalSectionLock> guard(&deque->lock);
  while (!deque->queue.empty()) {
    FreePostInfo(deque->queue.front());
    deque->queue.pop_front();
  }
  // The backlog is dropped because no queued reads remain to be accounted for.
  deque->backlog.clear();
  return nullptr;
}

// Feeds one event to the dispatch function and reports its failure. The
// caller frees the event.
int ParallelManager::HandlePostInfo(DequeInfo* deque, PostInfo* info) {
  int rc = NET_OK;
  if (m_SetRealData != nullptr) rc = m_SetRealData(info, deque->owner);
  // NET_ERR_HEADER_INCOMPLETE only means the reply header has not fully arrived yet, so it is
  // neither logged nor reported.
  if (rc != NET_OK && rc != NET_ERR_HEADER_INCOMPLETE) {
    HalyardLog("handle net event error %d", rc);
    if (m_Report != nullptr) m_Report->ReportError(rc);
  }
  return rc;
}
