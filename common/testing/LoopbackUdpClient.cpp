/*
 * Implements the loopback UDP client. Every call works on the single socket opened and bound in
 * the constructor, and sends go to the port stored there. Receive and WaitFor both wait with poll
 * before each recv, so neither blocks past its timeout. Request is Send followed by Receive. A
 * reply that arrives before Receive starts stays queued in the socket and is not lost.
 */
#include "LoopbackUdpClient.h"

#include <arpa/inet.h>
#include <poll.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include "MonotonicClock.h"

const char LoopbackUdpClient::kNothing[] = "<none>";

namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace

LoopbackUdpClient::LoopbackUdpClient(int port) : port_(port) {
  // SOCK_CLOEXEC keeps the descriptor from passing into programs the test process executes.
  fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Port 0 lets bind pick a free ephemeral port.
  const sockaddr_in local = Loopback(0);
  bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
}

LoopbackUdpClient::~LoopbackUdpClient() {
  if (fd_ >= 0) close(fd_);
}

bool LoopbackUdpClient::Send(const std::string& text) const {
  const sockaddr_in to = Loopback(port_);
  // A short or failed send (-1) does not equal the size, so the result is false.
  return sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
         static_cast<ssize_t>(text.size());
}

std::string LoopbackUdpClient::Receive(int timeout_ms) const {
  pollfd p{fd_, POLLIN, 0};
  // A timeout (0) and a poll error (-1) both give kNothing.
  if (poll(&p, 1, timeout_ms) != 1) return kNothing;
  char buffer[2048];
  const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
  return n < 0 ? "<error>" : std::string(buffer, static_cast<size_t>(n));
}

std::string LoopbackUdpClient::Request(const std::string& text, int timeout_ms) const {
  Send(text);
  return Receive(timeout_ms);
}

std::string LoopbackUdpClient::WaitFor(const std::string& prefix, int timeout_ms,
                                       std::vector<std::string>* seen) const {
  const int64_t deadline = MonotonicMs() + timeout_ms;
  // The remaining time is recomputed after every datagram. With timeout_ms 500 and a non-matching
  // datagram at 200 ms, the next poll waits about 300 ms. If timeout_ms is 0 or less, the loop
  // does not run and "" is returned.
  for (int64_t left = timeout_ms; left > 0; left = deadline - MonotonicMs()) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) != 1) continue;
    char buffer[2048];
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) continue;
    std::string text(buffer, static_cast<size_t>(n));
    if (seen != nullptr) seen->push_back(text);
    // A datagram shorter than the prefix does not compare equal. An empty prefix matches the first
    // datagram.
    if (text.compare(0, prefix.size(), prefix) == 0) return text;
  }
  return "";
}
