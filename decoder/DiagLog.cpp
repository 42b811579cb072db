/*
 * Sends the decoder library's log lines as UDP datagrams to a log server on the loopback
 * interface. The first line logged opens the socket, and the writer stays open until
 * CloseLogWriter runs. LogLine formats a prefixed line, BuildLogDatagram packs the tag and text
 * with their lengths, and PrintLogToSvr sends the result. A connect that fails leaves the writer
 * closed, so the next line tries again.
 */
#include "DiagLog.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace {

// Writer state, process wide. The flag is read by every logging thread, so
// it is atomic; opening is serialised so that one socket becomes the writer.
std::atomic<bool> bIsLogWriterOpen{false};
// The writer's socket; 0 whenever the writer is closed.
std::atomic<int> nSocket{0};
std::mutex gOpenMutex;

}  // namespace

int OpenLogWriter() {
  std::lock_guard<std::mutex> hold(gOpenMutex);
  // With the mutex held, only the first of several racing threads creates a socket; the rest see
  // the flag and return 0.
  if (bIsLogWriterOpen.load()) return 0;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return -1;
  sockaddr_in addr;
  memset(&addr, 0, sizeof(addr));
  addr.sin_family = AF_INET;
  addr.sin_port = htons(frama::kLogServerPort);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    // A socket that could not connect never becomes the writer.
    close(fd);
    // Returns 0 rather than -1, the same value as "already open", so callers cannot tell the two
    // apart.
    return 0;
  }
  nSocket.store(fd);
  bIsLogWriterOpen.store(true);
  return 1;
}

int CloseLogWriter() {
  std::lock_guard<std::mutex> hold(gOpenMutex);
  if (!bIsLogWriterOpen.load()) return 0;
  int rc = close(nSocket.load());
  // The socket is reset before the flag is cleared, so a closed writer always holds socket 0.
  nSocket.store(0);
  bIsLogWriterOpen.store(false);
  return rc;
}

namespace frama {

size_t BuildLogDatagram(const char* tag, const char* text, char* out, size_t out_size) {
  if (tag == nullptr) tag = "";
  if (text == nullptr) text = "";
  // The output must fit the largest datagram, or nothing is built and 0 is returned.
  if (out_size < 8 + kLogPayloadMax) return 0;
  size_t tag_len = strnlen(tag, kLogPayloadMax - 2);  // room for both zeros
  size_t text_len = strnlen(text, kLogPayloadMax);
  size_t t = tag_len + 1;
  // For tag "Omx" (t = 4) and a 5000-byte text (capped at 4096), 4 + 4096 + 1 > 4096 cuts the text
  // to 4091, so n = 4092, T + N = 4096 and 4104 bytes are returned. Because the tag is capped at
  // 4094, the text can be cut to nothing but never below zero.
  if (t + text_len + 1 > kLogPayloadMax) text_len = kLogPayloadMax - t - 1;
  size_t n = text_len + 1;
  uint32_t kind = kLogMessageKind;
  uint16_t t16 = static_cast<uint16_t>(t), n16 = static_cast<uint16_t>(n);
  memcpy(out, &kind, 4);
  memcpy(out + 4, &t16, 2);
  memcpy(out + 6, &n16, 2);
  memcpy(out + 8, tag, tag_len);
  out[8 + tag_len] = '\0';
  memcpy(out + 8 + t, text, text_len);
  out[8 + t + text_len] = '\0';
  return 8 + t + n;
}

void LogLine(int level, const char* tag, const char* file, int line, const char* func,
             const char* fmt, ...) {
  // Every defined level is 4 or less, so only values above kLogTrace are dropped.
  if (level > kLogTrace) return;
  char message[kLogFormatBuffer];
  memset(message, 0, sizeof(message));
  va_list ap;
  va_start(ap, fmt);
  // The limit keeps the last byte of the zero-filled buffer as the terminator.
  vsnprintf(message, kLogFormatBuffer - 1, fmt, ap);
  va_end(ap);
  const char* name = file ? strrchr(file, '/') : nullptr;
  name = name ? name + 1 : (file ? file : "");
  char text[kLogFormatBuffer];
  memset(text, 0, sizeof(text));
  // "(Func:%s|%s:%d|) %s", cut to 4096 bytes with the terminator.
  int used = snprintf(text, kLogFormatBuffer - 1, "(Func:%s|%s:%d|) ", func ? func : "", name, line);
  // The message fills what the prefix leaves, keeping the total at most 4095 bytes plus a zero; a
  // 30-byte prefix leaves room for 4065 message bytes. A prefix this long or longer is sent
  // without the message.
  if (used >= 0 && static_cast<size_t>(used) < kLogFormatBuffer - 2) {
    size_t room = kLogFormatBuffer - 2 - static_cast<size_t>(used);
    size_t len = strnlen(message, room);
    memcpy(text + used, message, len);
  }
  PrintLogToSvr(tag, text);
}

}  // namespace frama

int PrintLogToSvr(const char* tag, const char* text) {
  // An open is attempted on each line while the writer is closed; the second check catches a
  // failed attempt.
  if (!bIsLogWriterOpen.load()) OpenLogWriter();
  if (!bIsLogWriterOpen.load()) return -1;
  char datagram[8 + frama::kLogPayloadMax];
  size_t len = frama::BuildLogDatagram(tag, text, datagram, sizeof(datagram));
  return static_cast<int>(send(nSocket.load(), datagram, len, 0));
}
