#ifndef FUZZ_NET_NOSOCKETENGINE_H
#define FUZZ_NET_NOSOCKETENGINE_H

// The network engine's ParallelManager without sockets and threads, for the
// fuzz targets that drive the real task dispatch (PackageDispatch) and the
// update flow above it. A connection is only a number; the target plays the
// socket layer and the handler thread by delivering the events it chooses,
// on its own thread.
//
// Linking NoSocketEngine.cpp into a program replaces ParallelManager.cpp of
// halyard_net: the program defines every ParallelManager member that
// PackageDispatch uses, so the archive's socket-driven one is never linked.

#include <stdint.h>

#include <string>
#include <vector>

#include "net/PostInfo.h"

namespace no_socket_engine {

// One ConnectServer call.
struct Connection {
  int socket = 0;
  uint32_t serial = 0;
  std::string address;
  unsigned short port = 0;
  std::string sent;       // bytes given to SendData
  bool released = false;  // ReleaseSocketInfo was called
};

// Every connection made since the last Forget(), in order. Safe to call
// while another thread creates tasks.
std::vector<Connection> Connections();
// Number of connections made since the last Forget().
size_t ConnectionCount();

// Hands one event of `socket` to PackageDispatch::SetRealData as the handler
// thread would, and returns the dispatch result. For POST_RECV the bytes are
// copied into a buffer of exactly `length` bytes (so a read past the end of
// a received piece is caught); for POST_CONNECT `connected` is the outcome.
// 4 when the engine is not started.
int Deliver(int socket, PostKind kind, const char* data = nullptr, int length = 0,
            bool connected = true);

// Forgets the recorded connections; numbering goes on (as descriptor
// numbers are reused on a handset, they may repeat after 1000 connections).
void Forget();

}  // namespace no_socket_engine

#endif
