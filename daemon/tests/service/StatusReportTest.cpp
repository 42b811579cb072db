#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "SimHandset.h"

namespace {

const int kServicePort = 62823;

// Loopback UDP client of the command service.
class Client {
 public:
  Client() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Client() { close(fd_); }
  void Send(const std::string& text) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(kServicePort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  // Next datagram, or "" after timeout_ms.
  std::string Receive(int timeout_ms) const {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return "";
    char buf[2048];
    ssize_t n = recv(fd_, buf, sizeof buf, 0);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
  // Receives until `text` arrives; everything seen is appended to `seen`.
  bool WaitFor(const std::string& text, std::vector<std::string>* seen, int timeout_ms = 30000) const {
    for (int waited = 0; waited < timeout_ms; waited += 100) {
      std::string d = Receive(100);
      if (d.empty()) continue;
      seen->push_back(d);
      if (d == text) return true;
    }
    return false;
  }

 private:
  int fd_ = -1;
};

TEST(KorvodService, StatusIndicationsFollowTheWaitingSequenceAndAccuracy) {
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  SimHandset sim;
  sim.SetMotion("start 45 0 0\n");
  sim.SetControl("service=1");  // nothing enabled: the daemon waits
  pid_t pid = sim.StartDaemon();

  // Become the service's client (its first reply also shows it is up).
  Client client;
  std::vector<std::string> seen;
  bool answered = false;
  for (int i = 0; i < 100 && !answered; ++i) {
    client.Send("get,5");
    std::string d = client.Receive(200);
    answered = d.rfind("getResp,5,", 0) == 0;
  }
  ASSERT_TRUE(answered);

  // Enabling wakes the daemon: "running" with no accuracy reported yet.
  sim.SetControl("service=1 mflag=1 sleep=skip");
  EXPECT_TRUE(client.WaitFor("TaviDSvcStaInd,1,-1", &seen));
  // A still device without calibration stays at accuracy 0, which is
  // reported on the 17th posture output.
  EXPECT_TRUE(client.WaitFor("TaviDSvcStaInd,1,0", &seen));
  EXPECT_GE(sim.Records("posture").size(), 17u);

  // Disabling: "waiting" with the last reported accuracy, then running again.
  sim.SetControl("service=1 sleep=skip");
  EXPECT_TRUE(client.WaitFor("TaviDSvcStaInd,0,0", &seen));
  sim.SetControl("service=1 oflag=1 sleep=skip");
  EXPECT_TRUE(client.WaitFor("TaviDSvcStaInd,1,0", &seen));
  for (const std::string& d : seen) {
    EXPECT_TRUE(d.rfind("TaviDSvcStaInd,", 0) == 0) << d;
  }

  // Word 2 back to 0 stops the service: requests go unanswered. Answers come
  // fast, so the attempts are bounded by time, not by count: the daemon may
  // not read its control block for a while on a loaded machine.
  sim.SetControl("service=0 oflag=1 sleep=skip");
  bool silent = false;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!silent && std::chrono::steady_clock::now() < until) {
    client.Send("get,5");
    std::string d = client.Receive(100);
    while (!d.empty() && d.rfind("getResp", 0) != 0) d = client.Receive(100);
    silent = d.empty();
  }
  EXPECT_TRUE(silent);
  EXPECT_EQ(-1, sim.WaitDaemon(pid, 0));
  sim.StopDaemon(pid);
}

}  // namespace
