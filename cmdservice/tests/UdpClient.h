#ifndef CMDSERVICE_TESTS_UDPCLIENT_H
#define CMDSERVICE_TESTS_UDPCLIENT_H

// A loopback UDP client for talking to the command service in tests.

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

class UdpClient {
 public:
  explicit UdpClient(int port) : port_(port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    // The port stays 0, so bind takes an ephemeral port that replies can reach.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof(local));
  }
  ~UdpClient() { close(fd_); }
  // Copies would share one descriptor, and each copy would close it.
  UdpClient(const UdpClient&) = delete;
  UdpClient& operator=(const UdpClient&) = delete;

  void Send(const std::string& text) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port_));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  }

  // The next datagram, or "<none>" after `timeout_ms`.
  std::string Receive(int timeout_ms = 3000) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return "<none>";
    char buffer[2048];
    ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
    return n < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(n));
  }

  std::string Request(const std::string& text, int timeout_ms = 3000) const {
    Send(text);
    return Receive(timeout_ms);
  }

 private:
  int port_;
  int fd_;
};

#endif  // CMDSERVICE_TESTS_UDPCLIENT_H
