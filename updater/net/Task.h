#ifndef HALYARD_NET_TASK_H
#define HALYARD_NET_TASK_H

#include <stdint.h>

#include <string>

#include "net/ChunkedBody.h"
#include "net/HTTPProtocol.h"
#include "net/NetworkListener.h"

// One request on its own TCP connection and the listener that gets the
// reply. Owned by the task table of PackageDispatch.
struct Task {
  int32_t socket = 0;            // the task's key for socket events
  PackageType packageType = PACKAGE_MESSAGE;
  int32_t contentLength = 0;     // from "content-length:"; 0 until known
  int32_t received = 0;          // body bytes received
  bool headerDone = false;
  int32_t status = 0;            // HTTP status of the reply
  uint16_t port = 0;             // port connected to
  std::string key;               // request path; passed back in callbacks
  std::string request;           // bytes to send once connected
  std::string body;              // body bytes not yet delivered
  HTTPProtocol* parser = nullptr;
  NetworkListener* listener = nullptr;  // not owned
  bool lengthKnown = false;      // the header carried "content-length:"
  bool chunked = false;          // "transfer-encoding:" names "chunked"
  ChunkedDecoder* decoder = nullptr;  // a chunked file reply's framing
  // The task has left the table: its reply is over (or it was cancelled)
  // and its listener gets no further call. Freed by whoever holds it last.
  bool ended = false;
  uint32_t serial = 0;           // connection serial from the socket layer
  std::string address;           // dotted IPv4 address connected to
  bool connected = false;        // the connection was made

  // A reply of known length whose body has fully arrived (0 bytes included).
  bool HasFinished() const { return lengthKnown && received >= contentLength; }
};

#endif
