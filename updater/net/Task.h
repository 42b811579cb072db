#ifndef HALYARD_NET_TASK_H
#define HALYARD_NET_TASK_H

#include <stdint.h>

#include <string>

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
  // The reply has been handed over for good (a redirect, a non-2xx status,
  // a body at its end marker); later bytes are ignored.
  bool delivered = false;
  // The listener has had the whole reply (body, error status or redirect);
  // a task removed without it gets TaskClosed.
  bool answered = false;
  uint32_t serial = 0;           // connection serial from the socket layer

  // A reply with a known non-zero length whose body has fully arrived.
  bool HasFinished() const {
    return contentLength != 0 && received >= contentLength;
  }
};

#endif
