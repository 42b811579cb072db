#ifndef HALYARD_NET_TESTS_TESTSERVER_H
#define HALYARD_NET_TESTS_TESTSERVER_H

// A small TCP server on 127.0.0.1 for the engine's tests: every accepted
// connection is handed, on the server's own thread, to a script that reads
// the request and writes a reply in whatever pieces the test needs.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestServer {
 public:
  // Gets the connection and the request bytes read up to "\r\n\r\n" (or
  // what arrived before the peer stopped sending, for binary requests).
  using Script = std::function<void(int fd, const std::string& request)>;

  // Listens on `port` (0: any free port). Connections are served one at a
  // time unless `concurrent`.
  // `requestLimit` caps the bytes read before the script runs (binary
  // requests of known size).
  explicit TestServer(Script script, unsigned short port = 0, bool concurrent = false,
                      size_t requestLimit = 65536);
  ~TestServer();

  bool ok() const { return listen_fd_ >= 0; }
  unsigned short port() const { return port_; }
  int accepted() const { return accepted_.load(); }
  std::vector<std::string> requests();

  // Helpers for scripts.
  static void WriteAll(int fd, const std::string& bytes);
  static void Pause(int ms);
  // Reads until "\r\n\r\n" or `limit` bytes or end of stream/`ms` idle.
  static std::string ReadRequest(int fd, size_t limit = 65536, int ms = 2000);

 private:
  void Run();

  Script script_;
  int listen_fd_ = -1;
  unsigned short port_ = 0;
  bool concurrent_;
  size_t request_limit_;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::mutex mu_;
  std::vector<std::string> requests_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

// A port on 127.0.0.1 that refuses connections (bound, never listened).
class RefusingPort {
 public:
  RefusingPort();
  ~RefusingPort();
  unsigned short port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned short port_ = 0;
};

#endif
