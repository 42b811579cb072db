#include "TestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace {

int BindLoopback(unsigned short port, unsigned short* bound) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int one = 1;
  // SO_REUSEADDR lets a fixed port such as the report port be bound again while an earlier test's
  // connections on it still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    close(fd);
    return -1;
  }
  socklen_t len = sizeof(addr);
  // With port 0 the kernel picks a free port; getsockname reads it back so port() can report it.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *bound = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

TestServer::TestServer(Script script, unsigned short port, bool concurrent,
                       size_t requestLimit)
    : script_(std::move(script)), concurrent_(concurrent), request_limit_(requestLimit) {
  listen_fd_ = BindLoopback(port, &port_);
  if (listen_fd_ < 0) return;
  if (listen(listen_fd_, 128) != 0) {
    close(listen_fd_);
    listen_fd_ = -1;
    return;
  }
  thread_ = std::thread([this] { Run(); });
}

TestServer::~TestServer() {
  // Run sees the flag within one 20 ms poll timeout; workers are joined only after the accept
  // thread, so a script that never returns keeps the destructor waiting.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (std::thread& t : workers_) t.join();
  if (listen_fd_ >= 0) close(listen_fd_);
}

std::vector<std::string> TestServer::requests() {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void TestServer::Run() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    accepted_++;
    auto serve = [this, fd] {
      std::string request = ReadRequest(fd, request_limit_);
      {
        std::lock_guard<std::mutex> lock(mu_);
        requests_.push_back(request);
      }
      script_(fd, request);
      close(fd);
    };
    if (concurrent_) {
      workers_.emplace_back(serve);
    } else {
      serve();
    }
  }
}

void TestServer::WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE; any
    // error or zero-byte send just ends the write.
    ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void TestServer::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string TestServer::ReadRequest(int fd, size_t limit, int ms) {
  std::string got;
  char buf[4096];
  // The limit is checked before each read, so one read of up to 4096 bytes can carry the result
  // past it.
  while (got.size() < limit && got.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    ssize_t n = recv(fd, buf, sizeof(buf), 0);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

RefusingPort::RefusingPort() { fd_ = BindLoopback(0, &port_); }

RefusingPort::~RefusingPort() {
  if (fd_ >= 0) close(fd_);
}
