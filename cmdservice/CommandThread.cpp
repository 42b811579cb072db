#include "CommandThread.h"

#include <android/log.h>
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>

#include "CommandService.h"
#include "Request.h"
#include "RequestHandler.h"

#define LOG_TAG "Sensors"

namespace {

CommandContext g_context;
CommandBackend* g_backend = nullptr;
// True while the thread listens: set by the thread once bound, cleared by
// the closer.
std::atomic<bool> g_running{false};
// Set by CommandService_Close(): the only way to end the service. A thread
// still binding does not start listening after it, and a listening thread
// takes any datagram that arrives after it (the closer's "quit") as the
// signal to stop.
std::atomic<bool> g_stop_requested{false};
std::atomic<bool> g_thread_ended{true};
pthread_t g_thread;
bool g_thread_held = false;  // main thread only

const char kThreadName[] = "Tavi_CommandThread";
constexpr int kReceiveErrorPauseMs = 10;

// Opens the service socket bound to the loopback interface: requests can
// change calibration and must not come from other hosts. -1 on failure.
int OpenServiceSocket(int port) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error on socket(): %d = %s", kThreadName,
                        err, strerror(err));
    return -1;
  }
  if (fd == 0) {
    // Descriptor 0 counts as "no socket" in the context; move it.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 1);
    close(fd);
    if (moved < 0) {
      int err = errno;
      __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error on socket(): %d = %s",
                          kThreadName, err, strerror(err));
      return -1;
    }
    fd = moved;
  }
  {
    std::lock_guard<std::mutex> lock(g_context.mu);
    g_context.socket = fd;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    int err = errno;
    __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error on bind(): %d = %s", kThreadName,
                        err, strerror(err));
    return -1;
  }
  return fd;
}

void ReceiveLoop(int fd) {
  // One byte beyond the largest request tells an oversized datagram apart.
  char buffer[kMaxRequestBytes + 2];
  while (g_running.load()) {
    sockaddr_in from{};
    socklen_t from_length = sizeof(from);
    ssize_t n = recvfrom(fd, buffer, kMaxRequestBytes + 1, 0, reinterpret_cast<sockaddr*>(&from),
                         &from_length);
    if (n < 0) {
      int err = errno;
      __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error on recvfrom(): %d = %s\n",
                          kThreadName, err, strerror(err));
      // A lasting error must not turn into a busy loop flooding the log.
      if (err != EINTR) poll(nullptr, 0, kReceiveErrorPauseMs);
      continue;
    }
    if (g_stop_requested.load()) break;  // the closer's wake-up: no reply
    buffer[n] = '\0';
    g_context.SetClient(from);
    HandleMessage(&g_context, g_backend, buffer, static_cast<int>(n), from);
  }
}

void* Tavi_CommandThread(void*) {
  int port;
  {
    std::lock_guard<std::mutex> lock(g_context.mu);
    port = g_context.port;
  }
  int fd = OpenServiceSocket(port);
  if (fd > 0) {
    if (!g_stop_requested.load()) g_running.store(true);
    ReceiveLoop(fd);
  }
  int socket_to_close;
  {
    std::lock_guard<std::mutex> lock(g_context.mu);
    socket_to_close = g_context.socket;
    g_context.socket = 0;
  }
  if (socket_to_close > 0) {
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: closing socket: %d\n", kThreadName,
                        socket_to_close);
    close(socket_to_close);
  }
  __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: exiting\n", kThreadName);
  g_thread_ended.store(true);
  return nullptr;
}

// Wakes the service thread's blocked receive with a "quit" from loopback.
void SendWakeUp(int port) {
  const char kCloseName[] = "Tavi_CommandClose";
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  bool sent = false;
  if (fd > 0) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sent = sendto(fd, "quit", 4, 0, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 4;
  }
  if (fd >= 0) close(fd);
  if (!sent) {
    __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error opening socket: %d\n", kCloseName,
                        fd);
  }
}

}  // namespace

int CommandService_Start(int port, CommandBackend* backend) {
  if (g_thread_held) CommandService_Close();
  g_context.Reset(port > 0 ? port : TAVI_COMMAND_DEFAULT_PORT);
  g_backend = backend;
  g_running.store(false);
  g_stop_requested.store(false);
  g_thread_ended.store(false);
  int err = pthread_create(&g_thread, nullptr, Tavi_CommandThread, &g_context);
  if (err != 0) {
    g_thread_ended.store(true);
    __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: error creating thread: %d = %s\n",
                        "Tavi_CommandStart", err, strerror(err));
    return -1;
  }
  g_thread_held = true;
  return 0;
}

void CommandService_Close() {
  const char kCloseName[] = "Tavi_CommandClose";
  g_stop_requested.store(true);
  g_running.store(false);
  if (g_thread_held) {
    int port;
    {
      std::lock_guard<std::mutex> lock(g_context.mu);
      port = g_context.port;
    }
    // An ended thread needs no wake-up, and after a failed bind the port may
    // belong to another listener that must not receive our "quit".
    if (!g_thread_ended.load()) SendWakeUp(port);
    __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: joining thread\n", kCloseName);
    pthread_join(g_thread, nullptr);
    g_thread_held = false;
  }
  __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: exiting\n", kCloseName);
}

bool CommandService_IsRunning() { return g_thread_held && !g_thread_ended.load(); }

CommandContext* CommandService_Context() { return &g_context; }

bool CommandService_IsListening() { return g_running.load(); }
