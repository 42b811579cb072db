#ifndef DECODER_TESTS_UDPLISTENER_H
#define DECODER_TESTS_UDPLISTENER_H

// Test stand-in for the decoder log server: a UDP socket bound to
// 127.0.0.1:10003 (tests using it run in their own network namespace).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class UdpListener {
 public:
  explicit UdpListener(int port = 10003) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a;
    memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
  }
  ~UdpListener() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return ok_; }
  // One datagram, or empty after timeout_ms.
  std::string Receive(int timeout_ms = 1000) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) <= 0) return std::string();
    char buf[8192];
    ssize_t n = recv(fd_, buf, sizeof(buf), 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  }
  // Every datagram arriving until the socket stays quiet for quiet_ms.
  std::vector<std::string> Drain(int quiet_ms = 200) {
    std::vector<std::string> out;
    for (;;) {
      std::string d = Receive(quiet_ms);
      if (d.empty()) return out;
      out.push_back(d);
    }
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
};

// Text part of a datagram (after the tag), without the trailing zero.
inline std::string DatagramText(const std::string& d) {
  if (d.size() < 8) return std::string();
  uint16_t t, n;
  memcpy(&t, d.data() + 4, 2);
  memcpy(&n, d.data() + 6, 2);
  if (8u + t + n > d.size() || n == 0) return std::string();
  return d.substr(8 + t, n - 1);
}

inline std::string DatagramTag(const std::string& d) {
  if (d.size() < 8) return std::string();
  uint16_t t;
  memcpy(&t, d.data() + 4, 2);
  if (8u + t > d.size() || t == 0) return std::string();
  return d.substr(8, t - 1);
}

// Message of a diagnostics line: the text after its "(Func:...|) " prefix.
inline std::string DiagnosticMessage(const std::string& datagram) {
  std::string text = DatagramText(datagram);
  size_t at = text.find("|) ");
  return at == std::string::npos ? text : text.substr(at + 3);
}

// Reads the diagnostics on its own thread from construction on, so that no
// line is lost while a test decodes, and lets the test wait for a message.
class DiagnosticsWatch {
 public:
  DiagnosticsWatch() : thread_([this] { Run(); }) {}
  ~DiagnosticsWatch() {
    stop_ = true;
    thread_.join();
  }
  DiagnosticsWatch(const DiagnosticsWatch&) = delete;
  DiagnosticsWatch& operator=(const DiagnosticsWatch&) = delete;

  bool ok() const { return server_.ok(); }
  // True once a line with exactly this message has arrived; false when none
  // came within the (generous) time limit.
  bool WaitFor(const std::string& message, int timeoutMs = 120000) {
    std::unique_lock<std::mutex> lock(mutex_);
    return seen_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
      for (const std::string& m : messages_) {
        if (m == message) return true;
      }
      return false;
    });
  }
  // The messages so far that start with `prefix`.
  std::vector<std::string> Starting(const std::string& prefix) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const std::string& m : messages_) {
      if (m.compare(0, prefix.size(), prefix) == 0) out.push_back(m);
    }
    return out;
  }

 private:
  void Run() {
    while (!stop_) {
      std::string d = server_.Receive(20);
      if (d.empty()) continue;
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(DiagnosticMessage(d));
      seen_.notify_all();
    }
  }

  UdpListener server_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable seen_;
  std::vector<std::string> messages_;
  std::thread thread_;  // last: starts once the rest exists
};

#endif
