/*
 * Runs the select thread behind TCPLayer. Each loop builds read and write sets from the socket
 * list under m_csSocketLock, adds the wake-up pipe, waits in select, closes idle or too-slow
 * sockets about once a second, then walks the ready sockets under the lock, raising the callbacks
 * and finally the pass-done callback. Public calls (ConnectServer, SendData, CloseSocket,
 * ResumeRead, Stop) change the list under the same lock and write the pipe so a running wait ends
 * early. Serials tell connections apart when a descriptor number is reused.
 */
#include "net/TCPLayer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <new>

#include "MonotonicClock.h"
#include "ReportInfo.h"
#include "net/AutoLock.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"

namespace {

// Longest a select wait lasts. Every change that matters to the wait (a new
// socket, a pending send, a stop request) also writes the wake-up pipe, so
// this only bounds how long a lost wake-up could go unnoticed.
const long kSelectTimeoutUs = 200 * 1000;

// Reads taken from one readable socket before the others get their turn.
const int kMaxReadsPerPass = 16;

// Errors that only mean "try later": the socket stays open and a send that hit one counts as zero
// bytes written.
bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS || err == EINTR;
}

}  // namespace

// Allocated by InitTCPLayer and deleted by the select thread when its loop ends; lock is the lock
// that guards list.
struct TCPLayer::ThreadArgs {
  std::vector<KeyInfo*>* list;
  CriticalSectionLock* lock;
  TCPLayer* layer;
};

AcceptResultFunc TCPLayer::m_AcceptResult = nullptr;
RecvDataResultFunc TCPLayer::m_RecvDataResult = nullptr;
SendDataResultFunc TCPLayer::m_SendDataResult = nullptr;
ConnectResultFunc TCPLayer::m_ConnectResult = nullptr;
CloseResultFunc TCPLayer::m_CloseResult = nullptr;
PassDoneFunc TCPLayer::m_PassDone = nullptr;
ReportInfo* TCPLayer::m_Report = nullptr;
bool TCPLayer::m_Close = false;
// These limits are read at each check, so a change through SetIdleSeconds or SetRateFloor applies
// from the next check on.
std::atomic<int> TCPLayer::m_idleSeconds{g_SocketIdleSeconds};
std::atomic<int> TCPLayer::m_floorBytes{g_RateFloorBytes};
std::atomic<int> TCPLayer::m_floorSeconds{g_RateFloorSeconds};

TCPLayer::TCPLayer()
    : m_listenPort(0), m_thread(), m_threadStarted(false), m_wakePipe{-1, -1}, m_nextSerial(1) {}

// Stop joins the select thread before UnInitTCPLayer releases the sockets, so the thread never
// walks a list being emptied; the pipe is closed last because Stop still writes it.
TCPLayer::~TCPLayer() {
  Stop();
  UnInitTCPLayer();
  for (int& fd : m_wakePipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

int TCPLayer::InitTCPLayer() {
  {
    AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
    // Cleared under the lock so a flag left by an earlier Stop does not end the new select thread
    // at once.
    m_Close = false;
  }
  m_Report = ReportInfo::CreateInstance();
  if (m_Report == nullptr) return NET_ERR_NO_MEMORY;
  // The pipe is created once and kept across restarts. Both ends are non-blocking, so WakeSelect
  // never blocks on a full pipe and the drain loop ends when the pipe is empty.
  if (m_wakePipe[0] < 0 && pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
    m_wakePipe[0] = m_wakePipe[1] = -1;
    return NET_ERR_SOCKET_CREATE;
  }
  ThreadArgs* args = new (std::nothrow) ThreadArgs{&m_vSocket, &m_csSocketLock, this};
  if (args == nullptr) return NET_ERR_NO_MEMORY;
  // On success the thread owns args; only a failed start deletes it here.
  if (pthread_create(&m_thread, nullptr, &TCPLayer::ThreadProc, args) != 0) {
    delete args;
    HalyardLog("create select thread failed");
    return NET_ERR_THREAD_CREATE;
  }
  m_threadStarted = true;
  return NET_OK;
}

int TCPLayer::SetCallback(RecvDataResultFunc recv, SendDataResultFunc sent,
                          AcceptResultFunc accepted, ConnectResultFunc connected,
                          CloseResultFunc closed) {
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  m_RecvDataResult = recv;
  m_SendDataResult = sent;
  m_AcceptResult = accepted;
  m_ConnectResult = connected;
  m_CloseResult = closed;
  return NET_OK;
}

void TCPLayer::SetPassDoneCallback(PassDoneFunc done) {
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  m_PassDone = done;
}

int TCPLayer::CreateAsynSocket(int* sock) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    HalyardLog("create socket failed,errno=%d", errno);
    return NET_ERR_SOCKET_CREATE;
  }
  // select() can only watch descriptors below FD_SETSIZE.
  if (fd >= FD_SETSIZE) {
    HalyardLog("socket %d beyond the select limit", fd);
    close(fd);
    return NET_ERR_SOCKET_CREATE;
  }
  int rc = SetSocketOptInfo(fd);
  if (rc != NET_OK) {
    close(fd);
    return rc;
  }
  *sock = fd;
  return NET_OK;
}

int TCPLayer::SetSocketOptInfo(int sock) {
  int flags = fcntl(sock, F_GETFL, 0);
  if (flags < 0) return NET_ERR_GET_FLAGS;
  if (fcntl(sock, F_SETFL, flags | O_NONBLOCK) < 0) return NET_ERR_SET_FLAGS;
  // A failure to set close-on-exec is not checked; only the non-blocking flag is required.
  fcntl(sock, F_SETFD, FD_CLOEXEC);
  return NET_OK;
}

int TCPLayer::ConnectServer(const char* address, unsigned short port, int* sock,
                            uint32_t* serial) {
  if (address == nullptr || sock == nullptr) return NET_ERR_ARGUMENT;
  // The address is checked first, so a bad one opens nothing.
  struct sockaddr_in peer;
  memset(&peer, 0, sizeof(peer));
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (inet_pton(AF_INET, address, &peer.sin_addr) != 1) {
    HalyardLog("bad address %s", address);
    return NET_ERR_ADDRESS;
  }

  // The entry starts as connecting, and lastActive and periodStart start now, so the idle and rate
  // checks measure from the connection attempt.
  KeyInfo* info = new (std::nothrow) KeyInfo;
  if (info == nullptr) return NET_ERR_NO_MEMORY;
  info->socket = -1;
  info->state = SOCKET_CONNECTING;
  info->writeDone = false;
  info->serial = 0;
  info->paused = false;
  info->lastActive = MonotonicMs();
  info->periodStart = info->lastActive;
  info->periodBytes = 0;

  int fd = -1;
  int rc = CreateAsynSocket(&fd);
  if (rc != NET_OK) {
    delete info;
    return rc;
  }
  info->socket = fd;

  bool connectedNow = false;
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&peer), sizeof(peer)) < 0) {
    // EINPROGRESS or an interrupted call means the handshake goes on; select later reports it as
    // writability, handled in HandleSocketConnect.
    if (errno != EINPROGRESS && errno != EINTR) {
      HalyardLog("connect %s:%u failed,errno=%d", address, port, errno);
      close(fd);
      delete info;
      return NET_ERR_CONNECT;
    }
  } else {
    // Connected at once: the socket is announced here and never again on
    // writability.
    connectedNow = true;
    info->state = SOCKET_CONNECTED;
    info->writeDone = true;
  }

  {
    AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
    // Callers read serial 0 as unknown, so the counter skips it when it wraps: after 4294967295
    // the next serial is 1.
    info->serial = m_nextSerial++;
    if (m_nextSerial == 0) m_nextSerial = 1;
    m_vSocket.push_back(info);
    if (serial != nullptr) *serial = info->serial;
    // The callback runs under the lock, like the select thread's callbacks, and after push_back so
    // GetSocketSerial already finds this connection.
    if (connectedNow && m_ConnectResult != nullptr) m_ConnectResult(fd, true);
  }
  *sock = fd;
  // Makes the next select wait include the new socket.
  WakeSelect();
  return NET_OK;
}

int TCPLayer::SendData(unsigned sock, const char* data, int length) {
  if (data == nullptr || length < 0) return NET_ERR_ARGUMENT;
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  KeyInfo* info = nullptr;
  for (KeyInfo* k : m_vSocket) {
    // Descriptors are compared as unsigned, the type of the public argument.
    if (static_cast<unsigned>(k->socket) == sock) {
      info = k;
      break;
    }
  }
  if (info == nullptr) return NET_ERR_SOCKET_NOT_FOUND;

  if (!info->pending.empty()) {
    // Earlier bytes still wait; keep the order.
    info->pending.append(data, static_cast<size_t>(length));
  } else {
    // Example: 10000 bytes of which the kernel takes 6000 leave 4000 in pending, which
    // HandleSocketWrite writes when the socket becomes writable.
    ssize_t sent = send(info->socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0) {
      if (!WouldBlock(errno)) {
        HalyardLog("send data error,errno=%d,sock=%d", errno, info->socket);
        return NET_ERR_SEND;
      }
      sent = 0;
    }
    info->periodBytes += sent;
    if (sent < length) info->pending.assign(data + sent, static_cast<size_t>(length - sent));
  }
  // Even a send that went out whole clears writeDone, so the send-completed callback always comes
  // later from the select thread, never from this call.
  info->writeDone = false;
  WakeSelect();
  return NET_OK;
}

int TCPLayer::CloseSocket(unsigned sock) { return CloseSocket(sock, 0); }

int TCPLayer::CloseSocket(unsigned sock, uint32_t serial) {
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  for (size_t i = 0; i < m_vSocket.size(); i++) {
    KeyInfo* info = m_vSocket[i];
    if (static_cast<unsigned>(info->socket) != sock) continue;
    // A listed entry with another serial is a newer connection on a reused number and stays open.
    if (serial != 0 && info->serial != serial) return NET_OK;
    // No close callback here: the caller asked for the close itself.
    close(info->socket);
    delete info;
    m_vSocket.erase(m_vSocket.begin() + static_cast<long>(i));
    break;
  }
  WakeSelect();
  return NET_OK;
}

int TCPLayer::ResumeRead(unsigned sock, uint32_t serial) {
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  for (KeyInfo* info : m_vSocket) {
    // Only a matching serial resumes, so a late resume meant for an old connection does not
    // unpause a new one on the same number.
    if (static_cast<unsigned>(info->socket) != sock || info->serial != serial) continue;
    if (info->paused) {
      info->paused = false;
      // The wake ends the current wait so the next read set includes the socket again.
      WakeSelect();
    }
    break;
  }
  return NET_OK;
}

uint32_t TCPLayer::GetSocketSerial(int sock) {
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  for (KeyInfo* info : m_vSocket) {
    if (info->socket == sock) return info->serial;
  }
  return 0;
}

void TCPLayer::WakeSelect() {
  // Before InitTCPLayer has made the pipe there is no wait to end.
  if (m_wakePipe[1] < 0) return;
  char byte = 1;
  // A full pipe already guarantees a wake-up.
  ssize_t ignored = write(m_wakePipe[1], &byte, 1);
  (void)ignored;
}

void* TCPLayer::ThreadProc(void* arg) {
  ThreadArgs* args = static_cast<ThreadArgs*>(arg);
  TCPLayer* layer = args->layer;
  int64_t lastIdleCheck = 0;
  for (;;) {
    fd_set readSet, writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    int maxfd = -1;
    {
      AutoLock<CriticalSectionLock> guard(args->lock);
      // The stop flag is read under the lock, so a Stop that set it is seen before the next wait
      // starts.
      if (m_Close) break;
      layer->InitReadSet(&readSet, &maxfd);
      layer->InitWriteSet(&writeSet, &maxfd);
    }
    int wake = layer->m_wakePipe[0];
    if (wake >= 0) {
      FD_SET(wake, &readSet);
      if (wake > maxfd) maxfd = wake;
    }
    // Set again on every loop because select may change the timeout it is given.
    struct timeval timeout = {0, kSelectTimeoutUs};
    int ready = select(maxfd + 1, &readSet, &writeSet, nullptr, &timeout);
    int64_t now = MonotonicMs();
    // Idle and rate checks run at most once per second, however often select returns.
    if (now - lastIdleCheck >= 1000) {
      lastIdleCheck = now;
      AutoLock<CriticalSectionLock> guard(args->lock);
      layer->CloseIdleSockets();
    }
    if (ready <= 0) continue;  // time-out or error: rebuild the sets
    // Reading until the pipe is empty lets several wake-ups collapse into one, so the next select
    // does not return at once for the same bytes.
    if (wake >= 0 && FD_ISSET(wake, &readSet)) {
      char drain[64];
      while (read(wake, drain, sizeof(drain)) > 0) {
      }
      FD_CLR(wake, &readSet);
    }
    // Sockets closed while select ran are no longer listed; a newer socket that took the same
    // number may show stale readiness, which HandleSocketConnect checks.
    AutoLock<CriticalSectionLock> guard(args->lock);
    layer->HandleSocketInfo(&readSet, &writeSet);
    if (m_PassDone != nullptr) m_PassDone();
  }
  delete args;
  return nullptr;
}

void TCPLayer::CloseIdleSockets() {
  int64_t now = MonotonicMs();
  int limit = m_idleSeconds;
  int64_t limitMs = static_cast<int64_t>(limit) * 1000;
  // The index only advances past kept sockets, because erase moves the next entry into slot i.
  for (size_t i = 0; i < m_vSocket.size();) {
    KeyInfo* info = m_vSocket[i];
    // A paused socket waits for the handler, not for its peer.
    if (info->paused) info->lastActive = now;
    // Example: with a limit of 30 s, a socket last active 30000 ms ago is closed; at 29999 ms it
    // goes on to the rate-floor check.
    if (now - info->lastActive >= limitMs) {
      HalyardLog("socket %d silent for %d s, closed", info->socket, limit);
    } else if (!BelowRateFloor(info, now)) {
      i++;
      continue;
    }
    ReleaseSocketInfo(info);  // close callback while still listed
    m_vSocket.erase(m_vSocket.begin() + static_cast<long>(i));
  }
}

bool TCPLayer::BelowRateFloor(KeyInfo* info, int64_t now) {
  // Time spent connecting is the idle time-out's; time spent paused is the
  // handler's, not the peer's.
  if (info->state != SOCKET_CONNECTED || info->paused) {
    info->periodStart = now;
    info->periodBytes = 0;
    return false;
  }
  int seconds = m_floorSeconds;
  int bytes = m_floorBytes;
  // A period shorter than the floor's seconds is not judged yet. Example: a floor of 1000 bytes
  // per 10 s; after 10 s with 800 bytes moved the socket is closed, with 5000 bytes a new period
  // starts now.
  if (now - info->periodStart < static_cast<int64_t>(seconds) * 1000) return false;
  if (info->periodBytes < bytes) {
    HalyardLog("socket %d moved %lld bytes in %d s, below %d, closed", info->socket,
               static_cast<long long>(info->periodBytes), seconds, bytes);
    return true;
  }
  info->periodStart = now;
  info->periodBytes = 0;
  return false;
}

int TCPLayer::InitReadSet(fd_set* set, int* maxfd) {
  for (KeyInfo* info : m_vSocket) {
    // A paused socket is left out of the read set, so its bytes stay in the kernel until
    // ResumeRead.
    if (info->paused) continue;
    FD_SET(info->socket, set);
    if (info->socket > *maxfd) *maxfd = info->socket;
  }
  return NET_OK;
}

int TCPLayer::InitWriteSet(fd_set* set, int* maxfd) {
  for (KeyInfo* info : m_vSocket) {
    // Writability ends the handshake of a connecting socket; a connected one is watched only while
    // a send still awaits its completion callback.
    if (info->state == SOCKET_CONNECTING ||
        (info->state == SOCKET_CONNECTED && !info->writeDone)) {
      FD_SET(info->socket, set);
      if (info->socket > *maxfd) *maxfd = info->socket;
    }
  }
  return NET_OK;
}

int TCPLayer::HandleSocketInfo(fd_set* readSet, fd_set* writeSet) {
  // Callbacks may not add or remove sockets of this list (they only queue
  // events), but a failing handler removes its own entry.
  for (size_t i = 0; i < m_vSocket.size();) {
    KeyInfo* info = m_vSocket[i];
    int rc = NET_OK;
    // A socket both readable and writable is only read in this pass; select reports its
    // writability again on a later pass.
    if (FD_ISSET(info->socket, readSet) && !info->paused) {
      rc = HandleReadSet(info);
    } else if (FD_ISSET(info->socket, writeSet)) {
      rc = HandleWriteSet(info);
    }
    if (rc != NET_OK) {
      ReleaseSocketInfo(info);  // close callback while still listed
      // Erasing moves the next entry into slot i, so the loop continues without advancing.
      m_vSocket.erase(m_vSocket.begin() + static_cast<long>(i));
      continue;
    }
    i++;
  }
  return NET_OK;
}

int TCPLayer::HandleReadSet(KeyInfo* info) { return HandleSocketRead(info); }

int TCPLayer::HandleWriteSet(KeyInfo* info) {
  if (info->state == SOCKET_CONNECTING) return HandleSocketConnect(info);
  if (info->state == SOCKET_CONNECTED) return HandleSocketWrite(info);
  return NET_OK;
}

int TCPLayer::HandleSocketRead(KeyInfo* info) {
  char buffer[g_MaxRecvPackageSize];
  // Each read is one callback of at most 4096 bytes; a few reads per pass
  // save select() calls on a busy socket.
  for (int reads = 0; reads < kMaxReadsPerPass; reads++) {
    ssize_t got = recv(info->socket, buffer, sizeof(buffer), 0);
    if (got > 0) {
      info->lastActive = MonotonicMs();
      info->periodBytes += got;
      HalyardLog("recv data length %d", static_cast<int>(got));
      // buffer is overwritten by the next recv, so the callback must copy whatever it keeps.
      int taken = m_RecvDataResult != nullptr
                      ? m_RecvDataResult(info->socket, buffer, static_cast<int>(got))
                      : NET_OK;
      if (taken == kRecvPause) {
        info->paused = true;  // until the handler has caught up
        return NET_OK;
      }
      // A result that is neither 0 nor kRecvPause makes HandleSocketInfo release the socket.
      if (taken != NET_OK) return taken;  // the bytes are lost: give up
      if (got < static_cast<ssize_t>(sizeof(buffer))) return NET_OK;  // drained
      continue;
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
      return NET_OK;  // nothing (more) to read
    }
    // recv returning 0 means the peer closed; it ends here too, so the socket is released with its
    // close callback.
    HalyardLog("recv data error,errno=%d,sock=%d", got < 0 ? errno : 0, info->socket);
    return NET_ERR_RECV;
  }
  // After kMaxReadsPerPass full reads the socket may still be readable; select reports it again on
  // the next pass, after the other sockets had their turn.
  return NET_OK;
}

int TCPLayer::HandleSocketWrite(KeyInfo* info) {
  if (!info->pending.empty()) {
    ssize_t sent = send(info->socket, info->pending.data(), info->pending.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (WouldBlock(errno)) return NET_OK;
      HalyardLog("send data error,errno=%d,sock=%d", errno, info->socket);
      return NET_ERR_SEND;
    }
    // Only the bytes taken are removed from the front; the rest waits for the next writability.
    info->pending.erase(0, static_cast<size_t>(sent));
    info->lastActive = MonotonicMs();
    info->periodBytes += sent;
    if (!info->pending.empty()) return NET_OK;
  }
  // The completion callback fires once, when pending is empty; writeDone set to true takes the
  // socket out of the write set.
  info->writeDone = true;
  if (m_SendDataResult != nullptr) m_SendDataResult(info->socket);
  return NET_OK;
}

int TCPLayer::HandleSocketConnect(KeyInfo* info) {
  // The readiness may belong to an older socket of the same number that was
  // closed while select() ran: confirm it on this socket before believing it.
  struct pollfd check = {info->socket, POLLOUT, 0};
  if (poll(&check, 1, 0) <= 0 || (check.revents & (POLLOUT | POLLERR | POLLHUP)) == 0) {
    return NET_OK;
  }
  int err = 0;
  socklen_t errLength = sizeof(err);
  // A nonzero SO_ERROR means the handshake failed; the error result makes HandleSocketInfo release
  // the socket, so the failure reaches the receiver as the close callback.
  if (getsockopt(info->socket, SOL_SOCKET, SO_ERROR, &err, &errLength) == 0 && err != 0) {
    HalyardLog("connect error,errno=%d,sock=%d", err, info->socket);
    return NET_ERR_RECV;
  }
  info->state = SOCKET_CONNECTED;
  info->lastActive = MonotonicMs();
  info->periodStart = info->lastActive;
  info->periodBytes = 0;
  // Bytes handed to SendData while connecting still need writing.
  info->writeDone = info->pending.empty();
  if (m_ConnectResult != nullptr) m_ConnectResult(info->socket, true);
  return NET_OK;
}

void TCPLayer::ReleaseSocketInfo(KeyInfo* info) {
  // The callback runs before close, so while the receiver handles it the descriptor number cannot
  // yet be reused by a new connection. The caller removes the entry from the list afterwards.
  if (m_CloseResult != nullptr) m_CloseResult(info->socket);
  close(info->socket);
  delete info;
}

int TCPLayer::Stop() {
  {
    AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
    // Set under the lock that the select thread reads it under; the pipe write ends a running wait
    // so the thread leaves within one loop.
    m_Close = true;
  }
  WakeSelect();
  if (m_threadStarted) {
    // The join runs without the lock, which the thread needs to see the flag and exit.
    pthread_join(m_thread, nullptr);
    m_threadStarted = false;
  }
  return NET_OK;
}

int TCPLayer::UnInitTCPLayer() {
  // Close callbacks run under the lock here, as they do on the select thread; the destructor calls
  // this only after Stop has joined the thread.
  AutoLock<CriticalSectionLock> guard(&m_csSocketLock);
  // Each socket stays listed during its close callback, the rest too.
  while (!m_vSocket.empty()) {
    ReleaseSocketInfo(m_vSocket.front());
    m_vSocket.erase(m_vSocket.begin());
  }
  return NET_OK;
}
