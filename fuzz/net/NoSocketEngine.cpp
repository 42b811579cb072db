/*
 * Keeps connections as an in-memory list behind one mutex, with no real sockets.
 * InitProtocolManager registers the manager, and the destructor unregisters it. ConnectServer
 * records a connection, SendData appends to its sent bytes, and ReleaseSocketInfo marks it
 * released. Deliver turns bytes into a PostInfo for PackageDispatch::SetRealData, and it answers
 * NET_ERR_NO_TASK until a manager is registered.
 */
#include "NoSocketEngine.h"

#include <string.h>

#include <memory>
#include <mutex>

#include "net/NetErrors.h"
#include "net/PackageDispatch.h"
#include "net/ParallelManager.h"

namespace {

std::mutex g_mutex;
std::vector<no_socket_engine::Connection> g_connections;
ParallelManager* g_manager = nullptr;
int g_nextSocket = 0;
uint32_t g_nextSerial = 0;

// Searches newest first, so when socket numbers repeat, the latest connection wins. A serial of 0
// matches any serial.
no_socket_engine::Connection* Find(int socket, uint32_t serial) {
  for (auto it = g_connections.rbegin(); it != g_connections.rend(); ++it) {
    if (it->socket == socket && (serial == 0 || it->serial == serial)) return &*it;
  }
  return nullptr;
}

}  // namespace

namespace no_socket_engine {

// Returns a copy, so callers can inspect it without holding the lock.
std::vector<Connection> Connections() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_connections;
}

size_t ConnectionCount() {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_connections.size();
}

int Deliver(int socket, PostKind kind, const char* data, int length, bool connected) {
  ParallelManager* manager;
  uint32_t serial = 0;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    manager = g_manager;
    // The manager and serial are read under the lock, and the lock is dropped before dispatch, so
    // SetRealData can call SendData without deadlocking on the non-recursive mutex.
    if (Connection* c = Find(socket, 0)) serial = c->serial;
  }
  if (manager == nullptr) return NET_ERR_NO_TASK;
  PostInfo info;
  memset(&info, 0, sizeof(info));
  info.socket = socket;
  info.kind = kind;
  info.connected = connected;
  info.serial = serial;
  std::unique_ptr<char[]> copy;
  // Only receive posts carry data. The copy lives until Deliver returns.
  if (kind == POST_RECV && length > 0) {
    copy.reset(new char[static_cast<size_t>(length)]);
    memcpy(copy.get(), data, static_cast<size_t>(length));
    info.data = copy.get();
    info.length = length;
    info.capacity = length;
  }
  return PackageDispatch::SetRealData(&info, manager);
}

void Forget() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_connections.clear();
}

}  // namespace no_socket_engine

// ParallelManager as PackageDispatch sees it.

ParallelManager::ParallelManager() : m_pTCPLayer(nullptr) {}

ParallelManager::~ParallelManager() {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only the registered manager clears the registration.
  if (g_manager == this) g_manager = nullptr;
}

int ParallelManager::InitProtocolManager(SetRealDataFunc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_manager = this;
  return NET_OK;
}

int ParallelManager::UnInitProtocolManager() { return NET_OK; }

int ParallelManager::Stop() { return NET_OK; }

int ParallelManager::ConnectServer(const char* address, unsigned short port, int* socket,
                                   uint32_t* serial) {
  std::lock_guard<std::mutex> lock(g_mutex);
  no_socket_engine::Connection c;
  // Sockets run from 3 to 1002 and repeat, so the 1001st connection gets 3 again.
  c.socket = 3 + g_nextSocket++ % 1000;
  c.serial = ++g_nextSerial;
  // Skips 0 on wraparound, because Find treats 0 as any serial.
  if (c.serial == 0) c.serial = ++g_nextSerial;
  c.address = address;
  c.port = port;
  g_connections.push_back(c);
  *socket = c.socket;
  if (serial != nullptr) *serial = c.serial;
  return NET_OK;
}

int ParallelManager::SendData(int socket, const char* data, int length) {
  std::lock_guard<std::mutex> lock(g_mutex);
  no_socket_engine::Connection* c = Find(socket, 0);
  if (c == nullptr || c->released) return NET_ERR_SOCKET_NOT_FOUND;
  c->sent.append(data, static_cast<size_t>(length));
  return NET_OK;
}

int ParallelManager::ReleaseSocketInfo(int socket, uint32_t serial) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Only marks the connection released. Forget alone removes entries.
  if (no_socket_engine::Connection* c = Find(socket, serial)) c->released = true;
  return NET_OK;
}
