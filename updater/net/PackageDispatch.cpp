#include "net/PackageDispatch.h"

#include <ctype.h>
#include <string.h>

#include <new>

#include "ReportInfo.h"
#include "net/AutoLock.h"
#include "net/ChunkedBody.h"
#include "net/DNSManager.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"
#include "net/ParallelManager.h"

namespace {

const char kLocationKey[] = "location:";

bool EndsWithEndMarker(const std::string& body) {
  return body.size() >= static_cast<size_t>(g_ConfigEndStringLength) &&
         memcmp(body.data() + body.size() - g_ConfigEndStringLength, g_ConfigEndString,
                g_ConfigEndStringLength) == 0;
}

void FreeTask(Task* task) {
  delete task->parser;
  delete task->decoder;
  delete task;
}

}  // namespace

PackageDispatch* PackageDispatch::m_lpDispatch = nullptr;
CriticalSectionLock PackageDispatch::m_csTaskLock;
std::vector<Task*> PackageDispatch::m_vTask;
Task* PackageDispatch::m_pCurrentTask = nullptr;
std::atomic<int> PackageDispatch::m_maxFileReplySize{g_MaxFileReplySize};

PackageDispatch::PackageDispatch() : m_pParallelManager(nullptr) {}

PackageDispatch::~PackageDispatch() { UnInitPackageDispatch(); }

PackageDispatch* PackageDispatch::CreateInstance() {
  if (m_lpDispatch == nullptr) m_lpDispatch = new (std::nothrow) PackageDispatch;
  return m_lpDispatch;
}

PackageDispatch* PackageDispatch::GetInstance() { return m_lpDispatch; }

void PackageDispatch::ReleaseInstance() {
  delete m_lpDispatch;
  m_lpDispatch = nullptr;
}

int PackageDispatch::InitPackageDispatch() {
  if (m_pParallelManager != nullptr) return NET_OK;
  ParallelManager* manager = new (std::nothrow) ParallelManager;
  if (manager == nullptr) return NET_ERR_NO_MEMORY;
  {
    AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
    m_pParallelManager = manager;
  }
  int rc = manager->InitProtocolManager(&PackageDispatch::SetRealData);
  if (rc != NET_OK) {
    // Undo the part that started, so a later call can try again.
    HalyardLog("init protocol manager failed %d", rc);
    {
      AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
      m_pParallelManager = nullptr;
    }
    manager->UnInitProtocolManager();
    delete manager;
  }
  return rc;
}

int PackageDispatch::Stop() {
  if (m_pParallelManager != nullptr) m_pParallelManager->Stop();
  return NET_OK;
}

int PackageDispatch::UnInitPackageDispatch() {
  ParallelManager* manager = nullptr;
  {
    AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
    for (Task* task : m_vTask) FreeTask(task);
    m_vTask.clear();
    manager = m_pParallelManager;
    m_pParallelManager = nullptr;
  }
  if (manager != nullptr) {
    manager->UnInitProtocolManager();
    delete manager;
  }
  return NET_OK;
}

int PackageDispatch::TaskCount() {
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  return static_cast<int>(m_vTask.size());
}

int PackageDispatch::TaskCount(const NetworkListener* listener) {
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  int n = 0;
  for (const Task* task : m_vTask) n += task->listener == listener;
  return n;
}

int PackageDispatch::CreateDownlandTask(PackageType type, const char* address,
                                        unsigned short port, const char* key,
                                        const char* request, int requestLength,
                                        NetworkListener* listener) {
  if (address == nullptr || key == nullptr || request == nullptr || requestLength <= 0 ||
      listener == nullptr) {
    return NET_ERR_ARGUMENT;
  }
  Task* task = new (std::nothrow) Task;
  if (task == nullptr) return NET_ERR_NO_MEMORY;
  task->parser = new (std::nothrow) HTTPProtocol;
  if (task->parser == nullptr) {
    FreeTask(task);
    return NET_ERR_NO_MEMORY;
  }
  task->packageType = type;
  task->port = port;
  task->address = address;
  task->key = key;
  task->request.assign(request, static_cast<size_t>(requestLength));
  task->listener = listener;

  // Connecting and listing happen under the task-table lock: the handler
  // needs that lock for every event, so the task is in the table before the
  // first event of its socket is looked at.
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  if (m_pParallelManager == nullptr) {
    FreeTask(task);
    return NET_ERR_NO_MEMORY;
  }
  int socket = 0;
  uint32_t serial = 0;
  int rc = m_pParallelManager->ConnectServer(address, port, &socket, &serial);
  if (rc != NET_OK) {
    if (rc == NET_ERR_CONNECT) ForgetFailedAddress(task);
    FreeTask(task);
    return rc;
  }
  task->socket = socket;
  task->serial = serial;
  m_vTask.push_back(task);
  return NET_OK;
}

int PackageDispatch::CancelTask(NetworkListener* listener, const char* key) {
  // The handler thread holds this lock for the whole of every dispatch, so
  // once it is taken no call into `listener` is under way on that thread
  // (unless this runs inside one, on the handler thread itself).
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  ParallelManager* manager = m_lpDispatch != nullptr ? m_lpDispatch->m_pParallelManager : nullptr;
  std::vector<Task*> doomed;
  for (Task* task : m_vTask) {
    if (task->listener == listener && (key == nullptr || task->key == key)) doomed.push_back(task);
  }
  for (Task* task : doomed) DeleteTask(task, manager);
  return static_cast<int>(doomed.size());
}

int PackageDispatch::SetRealData(PostInfo* info, ParallelManager* manager) {
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  Task* task = nullptr;
  if (SearchKey(info->socket, info->serial, &task) != NET_OK) {
    // Every connection is opened for a task, so an event of a known
    // connection without one comes after its task ended: cancelled from
    // another thread while the handler had already taken the event. It
    // is dropped, not reported.
    return info->serial != 0 ? NET_OK : NET_ERR_NO_TASK;
  }
  NetworkListener* listener = task->listener;

  // While it is being handled the task is only unlisted, never freed: a
  // listener call may end or cancel it, and the handlers read it after.
  m_pCurrentTask = task;
  int rc;
  switch (info->kind) {
    case POST_ACCEPT:
      rc = HandleAccept(info, manager, task);
      break;
    case POST_CONNECT:
      rc = HandleConnect(info, manager, task);
      break;
    case POST_RECV:
      rc = HandleRecvData(info, manager, task);
      break;
    case POST_SEND:
      rc = HandleSendData(info, manager, task);
      break;
    case POST_CLOSE:
      rc = HandleClose(info, manager, task);
      break;
    default:
      rc = NET_ERR_EVENT_KIND;
      break;
  }
  m_pCurrentTask = nullptr;
  if (task->ended) FreeTask(task);
  // Nobody reports a failed report: the statistics endpoint's own answer
  // must not raise another report.
  if (rc != NET_OK && rc != NET_ERR_HEADER_INCOMPLETE && listener == ReportInfo::GetInstance()) {
    HalyardLog("report task answered %d, ignored", rc);
    return NET_OK;
  }
  return rc;
}

int PackageDispatch::HandleAccept(PostInfo*, ParallelManager*, Task*) { return NET_OK; }

int PackageDispatch::HandleConnect(PostInfo* info, ParallelManager* manager, Task* task) {
  if (!info->connected) return NET_OK;
  task->connected = true;
  return manager->SendData(task->socket, task->request.data(),
                           static_cast<int>(task->request.size()));
}

int PackageDispatch::HandleSendData(PostInfo*, ParallelManager*, Task*) { return NET_OK; }

int PackageDispatch::HandleClose(PostInfo*, ParallelManager* manager, Task* task) {
  // A task still listed has not had its whole reply. The socket layer has
  // released the socket already.
  HalyardLog("task %s closed before its reply was complete", task->key.c_str());
  if (!task->connected) ForgetFailedAddress(task);
  return CloseTask(task, manager, NET_OK, false);
}

// A connection that could not be made may come from a wrong or stale name
// answer: the next request for that name looks it up again. The statistics
// port often has nothing listening, which says nothing about the address.
void PackageDispatch::ForgetFailedAddress(const Task* task) {
  if (task->listener == ReportInfo::GetInstance()) return;
  DNSManager::ForgetAddress(task->address.c_str());
}

int PackageDispatch::HandleRecvData(PostInfo* info, ParallelManager* manager, Task* task) {
  const char* data = info->data;
  int length = info->length;
  unsigned long offset = 0;

  if (!task->headerDone) {
    int rc = CheckHTTPProtocol(task, manager, data, length, &offset);
    // 5 also stands for a status line of another HTTP version: such a
    // reply is not understood and its task waits for the connection to end.
    if (rc != NET_OK || task->ended) return rc;
    task->headerDone = true;
  }
  if (offset > static_cast<unsigned long>(length)) offset = static_cast<unsigned long>(length);
  return HandleBody(task, manager, data + offset, length - static_cast<int>(offset));
}

int PackageDispatch::HandleBody(Task* task, ParallelManager* manager, const char* bytes,
                                int count) {
  const char* key = task->key.c_str();
  int keyLength = static_cast<int>(task->key.size());
  NetworkListener* listener = task->listener;

  if (!task->lengthKnown && task->packageType == PACKAGE_FILE && task->chunked) {
    // A chunked download of any size: its content is handed on read by
    // read, and its size once the framing says it is over.
    task->body.clear();
    ChunkedResult walk = task->decoder->Feed(bytes, count, &task->body);
    if (walk == kChunkedMalformed) {
      HalyardLog("chunked reply of %s malformed", key);
      return CloseTask(task, manager, NET_OK);
    }
    // Counted against the cap before it is added: the count never passes
    // the cap, so it cannot overflow however long the body runs.
    int room = m_maxFileReplySize - task->received;
    if (room < 0 || task->body.size() > static_cast<size_t>(room)) {
      return RefuseLargeReply(task, manager,
                              static_cast<size_t>(task->received) + task->body.size());
    }
    task->received += static_cast<int32_t>(task->body.size());
    if (walk == kChunkedComplete) {
      // The size comes while the task is still listed, so a listener that
      // cancels the task from inside this call finds it.
      listener->SetFileSize(key, task->received);
      if (task->ended) return NET_OK;
      DeleteTask(task, manager);
    }
    return listener->RealData(task->packageType, key, keyLength, 0, task->body.data(),
                              static_cast<int>(task->body.size()));
  }

  if (!task->lengthKnown) {
    if (task->body.size() + static_cast<size_t>(count) > static_cast<size_t>(g_MaxMessageReplySize)) {
      return RefuseLargeReply(task, manager, task->body.size() + static_cast<size_t>(count));
    }
    task->body.append(bytes, static_cast<size_t>(count));
    task->received += count;
    if (!EndsWithEndMarker(task->body)) return NET_OK;
    // Chunk content may itself end with the marker at a read boundary; a
    // chunked body is over only when its framing is.
    if (task->chunked && WalkChunkedBody(task->body.data(), static_cast<int>(task->body.size()),
                                         nullptr) == kChunkedCutShort) {
      return NET_OK;
    }
    DeleteTask(task, manager);
    return listener->RealData(task->packageType, key, keyLength, task->status,
                              task->body.data(), static_cast<int>(task->body.size()));
  }

  // Bytes beyond the announced length are not part of this reply.
  int remaining = task->contentLength - task->received;
  if (count > remaining) {
    HalyardLog("reply of %s longer than content-length %d, %d bytes dropped", key,
               task->contentLength, count - (remaining > 0 ? remaining : 0));
    count = remaining > 0 ? remaining : 0;
  }
  task->received += count;

  if (task->packageType == PACKAGE_MESSAGE) {
    task->body.append(bytes, static_cast<size_t>(count));
    if (!task->HasFinished()) return NET_OK;
    DeleteTask(task, manager);
    return listener->RealData(task->packageType, key, keyLength, task->status,
                              task->body.data(), static_cast<int>(task->body.size()));
  }
  if (task->packageType == PACKAGE_FILE) {
    // The last piece ends the task before the listener sees it.
    if (task->HasFinished()) DeleteTask(task, manager);
    return listener->RealData(task->packageType, key, keyLength, 0, bytes, count);
  }
  return NET_OK;
}

int PackageDispatch::CheckHTTPProtocol(Task* task, ParallelManager* manager, const char* data,
                                       int length, unsigned long* bodyOffset) {
  int rc = task->parser->CheckProtocolIntegrity(data, length, bodyOffset);
  if (rc == NET_ERR_HEADER_INCOMPLETE) return rc;
  if (rc != NET_OK) return CloseTask(task, manager, rc);
  rc = task->parser->GetHTTPProtcolResult(&task->status);
  if (rc != NET_OK) return rc;

  if (task->status >= 200 && task->status <= 299) {
    int contentLength = 0;
    bool lengthKnown = false;
    bool chunked = false;
    rc = task->parser->GetBodyFraming(&lengthKnown, &contentLength, &chunked);
    // A reply whose body cannot be framed beyond doubt is not used at all:
    // guessing could hand framing bytes over as content.
    if (rc != NET_OK) return CloseTask(task, manager, rc);
    task->lengthKnown = lengthKnown;
    task->chunked = chunked;
    if (lengthKnown) {
      task->contentLength = contentLength;
      if (task->packageType == PACKAGE_MESSAGE && contentLength > g_MaxMessageReplySize) {
        return RefuseLargeReply(task, manager, static_cast<size_t>(contentLength));
      }
      if (task->packageType == PACKAGE_FILE) {
        if (contentLength > m_maxFileReplySize) {
          return RefuseLargeReply(task, manager, static_cast<size_t>(contentLength));
        }
        task->listener->SetFileSize(task->key.c_str(), contentLength);
      }
    } else if (!chunked && task->packageType == PACKAGE_FILE) {
      // Its body runs until the connection closes, which a drop looks like
      // too; guessing an end (or chunks) would install bytes no HTTP parser
      // reads as the body.
      HalyardLog("file reply of %s has neither a length nor chunked coding, refused",
                 task->key.c_str());
      return CloseTask(task, manager, NET_ERR_NO_VALUE);
    } else if (chunked && task->packageType == PACKAGE_FILE) {
      task->decoder = new (std::nothrow) ChunkedDecoder;
      if (task->decoder == nullptr) return CloseTask(task, manager, NET_ERR_NO_MEMORY);
    }
    return NET_OK;
  }

  HalyardLog("handle 302");
  if (task->status == 301 || task->status == 302) return HandleHttpMove(task, manager);
  DeleteTask(task, manager);
  task->listener->RealData(task->packageType, task->key.c_str(),
                           static_cast<int>(task->key.size()), task->status, nullptr, 0);
  return NET_ERR_HTTP_STATUS;
}

int PackageDispatch::HandleHttpMove(Task* task, ParallelManager* manager) {
  char location[g_MaxValueSize] = {0};
  int rc = task->parser->GetHTTPMoveURL(kLocationKey, location);
  if (rc != NET_OK) return CloseTask(task, manager, rc);
  DeleteTask(task, manager);
  task->listener->RedirectRequest(task->key.c_str(), static_cast<unsigned>(task->key.size()),
                                  task->packageType, location, task->port);
  return NET_OK;
}

int PackageDispatch::RefuseLargeReply(Task* task, ParallelManager* manager, size_t size) {
  HalyardLog("reply of %s too large (%lu bytes, at most %d), refused", task->key.c_str(),
             static_cast<unsigned long>(size),
             task->packageType == PACKAGE_FILE && (task->lengthKnown || task->chunked)
                 ? m_maxFileReplySize.load()
                 : g_MaxMessageReplySize);
  return CloseTask(task, manager, NET_ERR_REPLY_TOO_LARGE);
}

int PackageDispatch::CloseTask(Task* task, ParallelManager* manager, int reason,
                               bool closeSocket) {
  DeleteTask(task, manager, closeSocket);
  int rc = task->listener->TaskClosed(task->packageType, task->key.c_str(),
                                      static_cast<int>(task->key.size()));
  return reason != NET_OK ? reason : rc;
}

int PackageDispatch::SearchKey(int socket, Task** out) { return SearchKey(socket, 0, out); }

int PackageDispatch::SearchKey(int socket, uint32_t serial, Task** out) {
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  for (Task* task : m_vTask) {
    if (task->socket == socket && (serial == 0 || task->serial == serial)) {
      *out = task;
      return NET_OK;
    }
  }
  return NET_ERR_NO_TASK;
}

int PackageDispatch::DeleteTask(Task* task, ParallelManager* manager, bool closeSocket) {
  AutoLock<CriticalSectionLock> guard(&m_csTaskLock);
  for (size_t i = 0; i < m_vTask.size(); i++) {
    if (m_vTask[i] != task) continue;
    m_vTask.erase(m_vTask.begin() + static_cast<long>(i));
    if (closeSocket && manager != nullptr) manager->ReleaseSocketInfo(task->socket, task->serial);
    task->ended = true;
    // The task being handled is freed when its dispatch is over.
    if (task != m_pCurrentTask) FreeTask(task);
    return NET_OK;
  }
  return NET_ERR_NO_TASK;
}
