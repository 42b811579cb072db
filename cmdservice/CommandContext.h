#ifndef CMDSERVICE_COMMANDCONTEXT_H
#define CMDSERVICE_COMMANDCONTEXT_H

// The command service's context: its port, socket and the address of the
// most recent requester, to which every reply and report goes. The service
// thread writes it and the main thread sends reports through it, so the
// fields are guarded by `mu`.

#include <netinet/in.h>

#include <mutex>

struct CommandContext;

// Sends one datagram to `to`; returns what sendto() returns. Replaceable so
// tests can capture the texts without a network.
typedef int (*CommandTransmit)(CommandContext* ctx, int socket, const sockaddr_in& to,
                               const char* text, int length);

struct CommandContext {
  std::mutex mu;
  int port = 0;
  int client_known = 0;  // 1 once any datagram was received
  int socket = 0;        // 0 or negative when there is none
  sockaddr_in client{};  // sender of the most recent datagram
  CommandTransmit transmit = nullptr;  // null: sendto()
  void* transmit_arg = nullptr;

  // Zeroes every field except the transmit hook, and sets the port.
  void Reset(int new_port);
  // Records the sender of a received datagram.
  void SetClient(const sockaddr_in& from);
};

// Sends `text` to the client; does nothing without a socket or a client.
// A failed send is logged and dropped.
void sendData(CommandContext* ctx, const char* text, int length);

// Logs the rejected request's error and sends "error,<text>".
void sendError(CommandContext* ctx, const char* text);

#endif  // CMDSERVICE_COMMANDCONTEXT_H
