#ifndef COMMON_TESTING_LOOPBACKUDPCLIENT_H
#define COMMON_TESTING_LOOPBACKUDPCLIENT_H

// A UDP client on 127.0.0.1 talking to a service at a loopback port, for
// tests: requests out, replies and reports in. Bound to an ephemeral port at
// construction, so a service can answer it from the first datagram on.

#include <string>
#include <vector>

class LoopbackUdpClient {
 public:
  // What Receive() answers when nothing came in time.
  static const char kNothing[];

  explicit LoopbackUdpClient(int port);
  ~LoopbackUdpClient();
  LoopbackUdpClient(const LoopbackUdpClient&) = delete;
  LoopbackUdpClient& operator=(const LoopbackUdpClient&) = delete;

  // False when the datagram did not go out whole.
  bool Send(const std::string& text) const;

  // The next datagram, kNothing ("<none>") after `timeout_ms`, "<error>" when
  // the receive failed.
  std::string Receive(int timeout_ms = 3000) const;

  // Send(text), then Receive(timeout_ms).
  std::string Request(const std::string& text, int timeout_ms = 3000) const;

  // Receives until a datagram starting with `prefix` arrives and returns it;
  // "" after `timeout_ms`. Every datagram received, the matching one
  // included, is appended to `seen` when given.
  std::string WaitFor(const std::string& prefix, int timeout_ms,
                      std::vector<std::string>* seen = nullptr) const;

 private:
  int port_;
  int fd_;
};

#endif  // COMMON_TESTING_LOOPBACKUDPCLIENT_H
