#ifndef HALYARD_NET_POSTINFO_H
#define HALYARD_NET_POSTINFO_H

#include <stdint.h>

#include "net/Globals.h"

// Kinds of socket event.
enum PostKind {
  POST_ACCEPT = 0,   // never produced in this system
  POST_CONNECT = 1,
  POST_RECV = 2,
  POST_SEND = 3,
  POST_CLOSE = 4,
};

// One queued socket event, owned by the queue until the handler frees it.
struct PostInfo {
  int32_t socket;
  int32_t kind;                     // PostKind
  char address[g_MaxAddressSize];  // POST_ACCEPT
  uint16_t port;                    // POST_ACCEPT
  bool connected;                   // POST_CONNECT
  char* data;                       // POST_RECV: private copy (new[])
  int32_t length;                   // POST_RECV
  uint32_t serial;                  // connection serial (TCPLayer), 0 unknown
  int32_t capacity;                 // bytes allocated at data
};

#endif
