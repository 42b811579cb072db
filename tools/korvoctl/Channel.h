#ifndef TOOLS_KORVOCTL_CHANNEL_H
#define TOOLS_KORVOCTL_CHANNEL_H

// The tool's UDP socket towards the command service: sends request texts
// and receives reply and report datagrams with a deadline.

#include <netinet/in.h>

#include <string>

class Channel {
 public:
  Channel();
  ~Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  // Resolves the dotted IPv4 `host`; false (with `error` set) on failure.
  bool Open(const std::string& host, int port, std::string* error);
  bool Send(const std::string& text, std::string* error);
  // Waits up to `timeout_ms` for one datagram from the service. Returns 1
  // with `text` filled, 0 on timeout (or an interrupted wait), -1 on error.
  int Receive(int timeout_ms, std::string* text, std::string* error);

 private:
  int fd_ = -1;
  sockaddr_in service_{};
};

#endif  // TOOLS_KORVOCTL_CHANNEL_H
