#ifndef HALYARD_NET_PARALLELMANAGER_H
#define HALYARD_NET_PARALLELMANAGER_H

#include <pthread.h>
#include <stdint.h>

#include <vector>

#include "net/CriticalSectionLock.h"
#include "net/DequeList.h"
#include "net/Event.h"
#include "net/PostInfo.h"
#include "net/PostInfoPool.h"
#include "net/UnableCopy.h"

class ParallelManager;
class ReportInfo;
class TCPLayer;

// Dispatch function the handler thread feeds every event to
// (PackageDispatch::SetRealData). Its result, unless 0 or 5, is reported.
typedef int (*SetRealDataFunc)(PostInfo* info, ParallelManager* manager);

// Bytes read from one connection that wait for (or are in) the handler.
struct ReadBacklog {
  int socket;
  uint32_t serial;
  int bytes;
  bool paused;  // the select thread stopped reading it
};

// One handler thread with its event queue.
struct DequeInfo {
  pthread_t thread;
  bool stop;                    // guarded by lock
  Event* event;                 // set when the queue gains an event
  DequeList<PostInfo*> queue;   // guarded by lock
  CriticalSectionLock lock;
  ParallelManager* owner;
  bool started;
  std::vector<ReadBacklog> backlog;  // guarded by lock; busy connections only
  bool wakeDue;  // guarded by lock; reads queued since the handler emptied it
};

// Turns socket callbacks into queued events and runs the handler thread(s)
// that feed each event to the dispatch function, so no protocol work runs on
// the select thread. Events of one socket always go to the same queue and
// keep their order. The handler takes every queued event before it waits
// again; the select thread wakes it once per pass over the ready sockets
// (not once per read), and only when its queue had run empty.
//
// Back-pressure: when more than g_MaxQueuedReadBytes of one connection's
// bytes wait for the handler, the select thread stops reading that socket;
// it reads again once the handler has worked the backlog down to half.
class ParallelManager : public UnableCopy {
 public:
  ParallelManager();
  ~ParallelManager();

  // Starts the socket layer and the handler thread(s). 0, 3, 24576, 12288 or
  // a code of TCPLayer::InitTCPLayer.
  int InitProtocolManager(SetRealDataFunc dispatch);
  // Frees the socket layer (releasing its sockets) and the queues. Call
  // after Stop.
  int UnInitProtocolManager();
  // Stops and joins the handler thread(s), then the select thread. Events
  // posted afterwards are dropped and freed.
  int Stop();

  // `serial` (may be null) receives the connection's serial, which every
  // event of this connection carries in PostInfo::serial.
  int ConnectServer(const char* address, unsigned short port, int* socket,
                    uint32_t* serial = nullptr);
  int SendData(int socket, const char* data, int length);
  // Closes `socket` without a close callback and drops the events of that
  // socket still waiting in its queue (the descriptor number may be reused
  // by the next connection).
  // With `serial` not 0, only that connection is closed and purged.
  int ReleaseSocketInfo(int socket, uint32_t serial = 0);

  // Socket-layer callbacks (select thread): each queues one event.
  static int RecvResult(int socket, char* data, int length);
  static int SendResult(int socket);
  static int AcceptResult(int socket, unsigned short port, const char* address);
  static int ConnectResult(int socket, bool connected);
  static int CloseSocket(int socket);
  // End of a select pass: wakes the handlers that have reads waiting.
  static void PassDone();

 private:
  // A fresh event; for POST_RECV with room for `length` bytes at data.
  static PostInfo* InitPostInfo(int socket, int kind, int length = 0);
  static int PostInfoIntoDeque(int socket, PostInfo* info);
  static void* ThreadProc(void* dequeInfo);
  static int HandlePostInfo(DequeInfo* deque, PostInfo* info);
  // Backlog bookkeeping under the queue lock. Queued answers true when the
  // socket should be paused, Handled true when it should be resumed.
  static bool NoteQueued(DequeInfo* deque, const PostInfo* info);
  static bool NoteHandled(DequeInfo* deque, const PostInfo* info);
  static void FreePostInfo(PostInfo* info);

  TCPLayer* m_pTCPLayer;

  static TCPLayer* m_pActiveLayer;  // the layer whose callbacks are set

  static DequeInfo* m_lpDequeInfo;
  static SetRealDataFunc m_SetRealData;
  static PostInfoPool m_pool;  // spent events, reused by the next reads
  static ReportInfo* m_Report;
};

#endif
