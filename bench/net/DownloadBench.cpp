// Download throughput: a 256 MiB reply body from a local server, through the
// engine as a file task to a listener that only counts bytes, against
// `curl -o /dev/null` fetching the same body from the same server.
// `net_download_bench --mib N --engine-only` downloads N MiB once through the
// engine alone (for profiling under callgrind).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "ReportInfo.h"
#include "net/PackageDispatch.h"

namespace {

// Body length in bytes, 256 MiB by default. main replaces it from --mib before the server thread
// or any listener reads it, so the Content-Length header and the listener's completion test use
// the same value; for example, --mib 4 gives 4 << 20 = 4194304.
long long kBody = 256ll << 20;

// Loopback HTTP server on its own thread that handles one connection at a time. It reads up to the
// end of the request headers, replies with a body of kBody 'x' bytes, then closes the connection.
class Server {
 public:
  // Binding to port 0 on the loopback address lets the kernel choose a free port, which
  // getsockname then reads back. The accept thread starts last, after fd_ and port_ are set.
  Server() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(fd_, 8);
    thread_ = std::thread([this] { Run(); });
  }
  // stop_ is set before join so that Run's loop sees it within one 50 ms poll timeout. The
  // listening socket is closed only after the thread has stopped.
  ~Server() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  unsigned short port() const { return port_; }

 private:
  void Run() {
    std::string chunk(1 << 20, 'x');
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      // The 50 ms timeout lets the loop recheck stop_ instead of blocking in accept.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      char buf[4096];
      std::string request;
      // The request text is never parsed; the loop only reads up to the blank line that ends the
      // headers before replying.
      while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = recv(c, buf, sizeof(buf), 0);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      std::string header = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kBody) +
                           "\r\nConnection: close\r\n\r\n";
      send(c, header.data(), header.size(), MSG_NOSIGNAL);
      for (long long sent = 0; sent < kBody;) {
        ssize_t n = send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL);
        // A send error or a closed peer ends this reply early and moves on to the next connection.
        if (n <= 0) break;
        sent += n;
      }
      close(c);
    }
  }
  int fd_;
  unsigned short port_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Listener that discards the data and only totals the lengths under mu_, waking waiters once the
// total reaches kBody. The other callbacks return 0 without acting.
class CountingListener : public NetworkListener {
 public:
  int RealData(PackageType, const char*, int, int, const char*, int length) override {
    std::lock_guard<std::mutex> lock(mu_);
    bytes_ += length;
    if (bytes_ >= kBody) cv_.notify_all();
    return 0;
  }
  int SetFileSize(const char*, int) override { return 0; }
  int RedirectRequest(const char*, unsigned, PackageType, const char*, unsigned) override {
    return 0;
  }
  // Returns false if kBody bytes have not arrived within the given seconds. The predicate form
  // also covers a notify that came before the wait began.
  bool Wait(int seconds) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return bytes_ >= kBody; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  long long bytes_ = 0;
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool engineOnly = false;
  int rounds = 3;
  // --mib takes the next argument as whole MiB. --engine-only also cuts the run to one round.
  // Other arguments are ignored.
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--mib") == 0 && i + 1 < argc) {
      kBody = atoll(argv[++i]) << 20;
    } else if (strcmp(argv[i], "--engine-only") == 0) {
      engineOnly = true;
      rounds = 1;
    }
  }
  // The engine logs every read; keep the log off the terminal.
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  unsetenv("PLATFORM_LOG_FILE");
  Server server;
  PackageDispatch* dispatch = PackageDispatch::CreateInstance();
  if (dispatch->InitPackageDispatch() != 0) return 1;

  // Best (shortest) times across rounds start at 1e9 s so that the first round always replaces
  // them.
  double engine = 1e9, curl = 1e9;
  for (int round = 0; round < rounds; round++) {
    // A fresh listener each round makes the byte count start at zero.
    CountingListener listener;
    std::string request = "GET /big HTTP/1.1\r\nHost: bench\r\nAccept: */*\r\n\r\n";
    auto start = std::chrono::steady_clock::now();
    // The timing covers task creation until the listener has counted the whole body, with a 120 s
    // limit. The engine gets a raw request built here rather than one of its own.
    if (dispatch->CreateDownlandTask(PACKAGE_FILE, "127.0.0.1", server.port(), "/big",
                                     request.data(), static_cast<int>(request.size()),
                                     &listener) != 0 ||
        !listener.Wait(120)) {
      fprintf(stderr, "engine download failed\n");
      return 1;
    }
    double t = Seconds(start);
    if (t < engine) engine = t;
    // In engine-only mode curl stays at 1e9, which is why its lines are not printed.
    if (engineOnly) continue;

    std::string command = "curl -s -o /dev/null http://127.0.0.1:" +
                          std::to_string(server.port()) + "/big";
    start = std::chrono::steady_clock::now();
    if (system(command.c_str()) != 0) {
      fprintf(stderr, "curl failed\n");
      return 1;
    }
    t = Seconds(start);
    if (t < curl) curl = t;
  }
  dispatch->Stop();
  dispatch->UnInitPackageDispatch();
  PackageDispatch::ReleaseInstance();
  ReportInfo::ReleaseInstance();

  double mib = static_cast<double>(kBody) / (1 << 20);
  printf("download of %.0f MiB from a local server (best of %d)\n", mib, rounds);
  printf("  engine  : %8.1f MiB/s (%.2f s)\n", mib / engine, engine);
  if (engineOnly) return 0;
  printf("  curl    : %8.1f MiB/s (%.2f s)\n", mib / curl, curl);
  // curl time divided by engine time equals engine throughput over curl throughput; engine 0.5 s
  // and curl 0.25 s print 0.50.
  printf("  ratio   : %8.2f (engine / curl throughput)\n", curl / engine);
  return 0;
}
