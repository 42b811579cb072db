#ifndef HALYARD_NET_PACKAGEDISPATCH_H
#define HALYARD_NET_PACKAGEDISPATCH_H

#include <stddef.h>

#include <atomic>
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
  // connection is made; the reply goes to `listener` with `key` as
  // NetworkListener.h describes. The task is listed before any of its socket
  // events can be handled. Safe to call from a listener callback. 0, 2
  // (missing argument or zero length), 3 (engine not started) or a
  // socket-layer code; with a code no task exists and nothing is called.
  int CreateDownlandTask(PackageType type, const char* address,
                         unsigned short port, const char* key,
                         const char* request, int requestLength,
                         NetworkListener* listener);

  // Ends the tasks of `listener` (only those created with `key` when it is
  // not null) without any further call to the listener, closing their
  // connections. Once it returns the engine no longer touches the listener
  // for those tasks, and no call into the listener is running on the
  // handler thread, so the listener may be freed once none of its tasks is
  // left. Called from inside a call of the listener (handler thread) it ends
  // the tasks as well; the running call is the last one. Must not be called
  // while holding a lock the listener's calls take. Answers the number of
  // tasks ended.
  int CancelTask(NetworkListener* listener, const char* key = nullptr);

  // Handler-thread dispatch of one socket event (the ParallelManager's
  // dispatch function). Runs wholly under the task-table lock.
  static int SetRealData(PostInfo* info, ParallelManager* manager);

  // Largest file reply taken (g_MaxFileReplySize); tests lower it.
  static void SetMaxFileReplySize(int bytes) { m_maxFileReplySize = bytes; }

  // Number of tasks in the table (diagnostics and tests).
  static int TaskCount();
  // Number of tasks of `listener` in the table.
  static int TaskCount(const NetworkListener* listener);

 private:
  PackageDispatch();
  ~PackageDispatch();

  static int HandleAccept(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleConnect(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleRecvData(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleSendData(PostInfo* info, ParallelManager* manager, Task* task);
  static int HandleClose(PostInfo* info, ParallelManager* manager, Task* task);
  // The body bytes of one read (after the header).
  static int HandleBody(Task* task, ParallelManager* manager, const char* bytes, int count);
  static int CheckHTTPProtocol(Task* task, ParallelManager* manager, const char* data,
                               int length, unsigned long* bodyOffset);
  static int HandleHttpMove(Task* task, ParallelManager* manager);
  // Ends a message reply larger than g_MaxMessageReplySize, or a file reply
  // larger than g_MaxFileReplySize; 4105.
  static int RefuseLargeReply(Task* task, ParallelManager* manager, size_t size);
  // Ends `task` without its whole reply: removes it, then TaskClosed.
  // Answers `reason`, or the listener's answer when `reason` is 0.
  static int CloseTask(Task* task, ParallelManager* manager, int reason,
                       bool closeSocket = true);
  static int SearchKey(int socket, Task** out);
  // Drops the name answers that led to `task`'s failed connection.
  static void ForgetFailedAddress(const Task* task);
  // As above, but a task whose connection serial differs is skipped.
  static int SearchKey(int socket, uint32_t serial, Task** out);
  // Removes `task` from the table, closes its connection (`closeSocket`
  // false when the socket layer has already released it) and marks it
  // ended; frees it unless it is the task being dispatched, which
  // SetRealData frees when the dispatch is over.
  static int DeleteTask(Task* task, ParallelManager* manager,
                        bool closeSocket = true);

  ParallelManager* m_pParallelManager;

  static PackageDispatch* m_lpDispatch;
  static CriticalSectionLock m_csTaskLock;
  static std::vector<Task*> m_vTask;
  static Task* m_pCurrentTask;  // the task SetRealData is handling
  static std::atomic<int> m_maxFileReplySize;
};

#endif
