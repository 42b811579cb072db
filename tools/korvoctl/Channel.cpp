/*
 * Wraps one connected IPv4 UDP socket. Open parses the dotted address and connects, Send writes
 * one datagram per call, and Receive polls with a timeout and then reads one datagram. The
 * descriptor lives until the destructor closes it.
 */
#include "Channel.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

Channel::Channel() = default;

Channel::~Channel() {
  if (fd_ >= 0) close(fd_);
}

bool Channel::Open(const std::string& host, int port, std::string* error) {
  service_ = sockaddr_in();
  service_.sin_family = AF_INET;
  service_.sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &service_.sin_addr) != 1) {
    *error = "not an IPv4 address: " + host;
    return false;
  }
  // On a later connect failure, fd_ stays open until the destructor.
  fd_ = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd_ < 0) {
    *error = std::string("socket: ") + strerror(errno);
    return false;
  }
  // Connecting filters out datagrams from anyone but the service.
  if (connect(fd_, reinterpret_cast<sockaddr*>(&service_), sizeof(service_)) != 0) {
    *error = std::string("connect: ") + strerror(errno);
    return false;
  }
  return true;
}

bool Channel::Send(const std::string& text, std::string* error) {
  // A partial send counts as a failure.
  if (send(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    *error = std::string("send: ") + strerror(errno);
    return false;
  }
  return true;
}

int Channel::Receive(int timeout_ms, std::string* text, std::string* error) {
  pollfd p{fd_, POLLIN, 0};
  int ready = poll(&p, 1, timeout_ms);
  // A timeout and an interrupted wait both answer 0, so callers treat them alike.
  if (ready == 0 || (ready < 0 && errno == EINTR)) return 0;
  if (ready < 0) {
    *error = std::string("poll: ") + strerror(errno);
    return -1;
  }
  char buffer[2048];
  // A datagram longer than 2048 bytes arrives cut to 2048; recv drops the rest of it.
  ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
  if (n < 0) {
    // A refused port shows up here as ECONNREFUSED: nobody listens.
    *error = errno == ECONNREFUSED ? std::string("nothing listens on the service port")
                                   : std::string("recv: ") + strerror(errno);
    return -1;
  }
  text->assign(buffer, static_cast<size_t>(n));
  return 1;
}
