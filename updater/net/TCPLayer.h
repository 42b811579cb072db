#ifndef HALYARD_NET_TCPLAYER_H
#define HALYARD_NET_TCPLAYER_H

#include <pthread.h>
#include <stdint.h>
#include <sys/select.h>

#include <atomic>
#include <string>
#include <vector>

#include "net/CriticalSectionLock.h"
#include "net/UnableCopy.h"

class ReportInfo;

// Socket states of KeyInfo.
enum {
  SOCKET_CONNECTING = 1,
  SOCKET_CONNECTED = 2,
};

// One socket of the layer; owned by the socket list.
struct KeyInfo {
  int32_t socket;
  int32_t state;    // SOCKET_CONNECTING or SOCKET_CONNECTED
  bool writeDone;   // true when no send waits for its completion report
  std::string pending;  // bytes of a short send still to be written
  // Number of this connection, unique within the layer. Descriptor numbers
  // are reused as soon as a socket is closed; the serial tells a new
  // connection from an old one on the same number.
  uint32_t serial;
  // Reading stopped until ResumeRead: the handler has enough of this
  // socket's bytes waiting.
  bool paused;
  // Monotonic milliseconds of the last traffic (whole seconds would let a
  // socket active a moment ago pass for idle when the second ticks over).
  int64_t lastActive;
  // The rate floor's current period: when it began (monotonic ms) and the
  // bytes moved in it. Restarted while connecting or paused.
  int64_t periodStart;
  int64_t periodBytes;
};

// Callbacks from the select thread. They run with the socket-list lock held
// and must not wait for other threads. Only the received-data callback's
// result is used: 0 to go on reading, kRecvPause when enough of the
// socket's bytes wait to be handled (reading stops until ResumeRead), any
// other value when the bytes could not be taken (the socket is released).
inline constexpr int kRecvPause = -1;
typedef int (*RecvDataResultFunc)(int socket, char* data, int length);
typedef int (*SendDataResultFunc)(int socket);
typedef int (*AcceptResultFunc)(int socket, unsigned short port, const char* address);
typedef int (*ConnectResultFunc)(int socket, bool connected);
typedef int (*CloseResultFunc)(int socket);
// Called on the select thread, with the socket-list lock held, after each
// pass over the ready sockets: lets the receiver hand over what the pass's
// callbacks gathered at once rather than read by read.
typedef void (*PassDoneFunc)();

// Owns every TCP socket of the module: opens non-blocking IPv4 connections,
// sends request bytes, and runs one select thread that turns readiness into
// the five callbacks. A peer that closes, or a connection attempt that
// fails, is announced only by the close callback. One instance at a time
// (the callbacks and the stop flag are static).
class TCPLayer : public UnableCopy {
 public:
  TCPLayer();
  ~TCPLayer();

  // Starts the select thread. 0, 3 (no ReportInfo), 4097 (wake-up pipe) or
  // 12288.
  int InitTCPLayer();
  // Stores the five callbacks. Call before the first ConnectServer.
  int SetCallback(RecvDataResultFunc recv, SendDataResultFunc sent,
                  AcceptResultFunc accepted, ConnectResultFunc connected,
                  CloseResultFunc closed);
  // Stores the end-of-pass callback (may be null). Call before InitTCPLayer.
  void SetPassDoneCallback(PassDoneFunc done);
  // Opens a connection to a dotted IPv4 `address`; `*socket` receives the
  // descriptor. 0, 4097, 4100, 4101, 4102 (not dotted IPv4) or 4103. The
  // outcome comes later as the connection callback (connected) or the close
  // callback (failed); a connection made at once is announced right here,
  // on the caller's thread, after the socket is listed.
  int ConnectServer(const char* address, unsigned short port, int* socket,
                    uint32_t* serial = nullptr);
  // Sends `length` bytes. Bytes the kernel does not take at once are kept
  // and written when the socket becomes writable; one send-completed
  // callback follows once everything is written. 0, 4096 (not listed) or
  // 4104.
  int SendData(unsigned socket, const char* data, int length);
  // Closes a listed socket without a close callback. Unknown sockets are
  // ignored.
  int CloseSocket(unsigned socket);
  // As above, but only when the listed connection has `serial` (0: any).
  int CloseSocket(unsigned socket, uint32_t serial);
  // Starts reading a socket paused by its received-data callback again,
  // when the listed connection has `serial`.
  int ResumeRead(unsigned socket, uint32_t serial);
  // Serial of the connection now listed under `socket`, 0 when none. Used by
  // the callbacks (which run under the socket-list lock) to tag events.
  uint32_t GetSocketSerial(int socket);
  // Seconds without traffic after which a socket that is not paused is
  // closed with its close callback, as if the peer had dropped it.
  // g_SocketIdleSeconds by default; tests shorten it.
  static void SetIdleSeconds(int seconds) { m_idleSeconds = seconds; }
  // The transfer-rate floor: a connected socket that is not paused and
  // moves fewer than `bytes` within a period of `seconds` is closed with its
  // close callback, like a silent one. g_RateFloorBytes per
  // g_RateFloorSeconds by default; tests shorten the period.
  static void SetRateFloor(int bytes, int seconds) {
    m_floorBytes = bytes;
    m_floorSeconds = seconds;
  }
  // Stops and joins the select thread. Sockets stay listed.
  int Stop();
  // Releases every remaining socket (each gets its close callback).
  int UnInitTCPLayer();

 private:
  struct ThreadArgs;  // what the select thread receives

  int CreateAsynSocket(int* socket);
  int SetSocketOptInfo(int socket);
  static void* ThreadProc(void* args);
  int InitReadSet(fd_set* set, int* maxfd);
  int InitWriteSet(fd_set* set, int* maxfd);
  int HandleSocketInfo(fd_set* readSet, fd_set* writeSet);
  int HandleReadSet(KeyInfo* info);
  int HandleWriteSet(KeyInfo* info);
  int HandleSocketRead(KeyInfo* info);
  int HandleSocketWrite(KeyInfo* info);
  int HandleSocketConnect(KeyInfo* info);
  void ReleaseSocketInfo(KeyInfo* info);
  void WakeSelect();
  // Closes the sockets silent for m_idleSeconds, and those that moved
  // less than the rate floor in their last period. Socket-list lock held.
  void CloseIdleSockets();
  // Whether `info` ends its rate period `now` below the floor; starts the
  // next period otherwise.
  static bool BelowRateFloor(KeyInfo* info, int64_t now);

  CriticalSectionLock m_csSocketLock;
  std::vector<KeyInfo*> m_vSocket;
  [[maybe_unused]] uint16_t m_listenPort;  // no listener is opened
  pthread_t m_thread;
  bool m_threadStarted;
  int m_wakePipe[2];  // written to end a select wait early
  uint32_t m_nextSerial;

  static AcceptResultFunc m_AcceptResult;
  static RecvDataResultFunc m_RecvDataResult;
  static SendDataResultFunc m_SendDataResult;
  static ConnectResultFunc m_ConnectResult;
  static CloseResultFunc m_CloseResult;
  static PassDoneFunc m_PassDone;
  static ReportInfo* m_Report;
  static bool m_Close;
  static std::atomic<int> m_idleSeconds;
  static std::atomic<int> m_floorBytes;
  static std::atomic<int> m_floorSeconds;
};

#endif
