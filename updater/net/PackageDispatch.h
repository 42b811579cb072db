#ifndef HALYARD_NET_PACKAGEDISPATCH_H
#define HALYARD_NET_PACKAGEDISPATCH_H

#include <vector>

#include "net/CriticalSectionLock.h"
#include "net/NetworkListener.h"
#include "net/PostInfo.h"
#include "net/Task.h"
#include "net/UnableCopy.h"

class ParallelManager;
class ReportInfo;

// The task table: one task is one request on its own TCP connection with
// the listener that gets the reply. Replies are framed here (content length,
// "0\r\n\r\n" end marker, file pieces, redirects, error statuses) and handed
// to the listener on the handler thread under the task-table lock.
//
// Lock order: task-table lock, then the socket-list lock, then a queue lock.
class PackageDispatch : public UnableCopy {
 public:
  // Creates the singleton on first use; null without memory.
  static PackageDispatch* CreateInstance();
  // The singleton, or null when there is none. Never creates it.
  static PackageDispatch* GetInstance();
  // Destroys the singleton (after Stop and UnInitPackageDispatch).
  static void ReleaseInstance();

  // Starts the select and handler threads. 0, 3, 12288, 24576 or a socket
  // layer code.
  int InitPackageDispatch();
  // Frees every task, the socket layer and the handler queues.
  int UnInitPackageDispatch();
  // Joins the handler thread(s) and then the select thread.
  int Stop();

  // Connects to `address`:`port` (dotted IPv4) and sends `request` once the
  // connection is made; the reply goes to `listener` with `key`. The task
  // is listed before any of its socket events can be handled. Safe to call
  // from a listener callback. 0, 2 (missing argument or zero length), 3
  // (engine not started) or a socket-layer code. A task whose connection
  // fails later, or that ends before its whole reply was handed over, ends
  // with the listener's TaskClosed.
  int CreateDownlandTask(PackageType type, const char* address,
                         unsigned short port, const char* key,
                         const char* request, int requestLength,
                         NetworkListener* listener);

  // Handler-thread dispatch of one socket event (the ParallelManager's
  // dispatch function). Runs wholly under the task-table lock.
  static int SetRealData(PostInfo* info, ParallelManager* manager);

  // Number of tasks in the table (diagnostics and tests).
  static int TaskCount();

 private:
  PackageDispatch();
  ~PackageDispatch();

  static int HandleAccept(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleConnect(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleRecvData(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleSendData(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleClose(PostInfo* info, ParallelManager* manager, Task* task);
  static int CheckHTTPProtocol(Task* task, const char* data, int length,
                               unsigned long* bodyOffset);
  static int HandleHttpMove(Task* task);
  static int SearchKey(int socket, Task** out);
  // As above, but a task whose connection serial differs is skipped.
  static int SearchKey(int socket, uint32_t serial, Task** out);
  // Removes `task` from the table and frees it. `closeSocket` false when
  // the socket layer has already released the socket.
  static int DeleteTask(Task* task, ParallelManager* manager,
                        bool closeSocket = true);

  ParallelManager* m_pParallelManager;

  static PackageDispatch* m_lpDispatch;
  static CriticalSectionLock m_csTaskLock;
  static std::vector<Task*> m_vTask;
};

#endif
