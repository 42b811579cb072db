#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <string>
#include <vector>

#include "LoopbackUdpClient.h"
#include "SimHandset.h"

namespace {

const int kServicePort = 62823;

// Next report `text`, skipping others; everything seen goes to `seen`.
bool WaitForReport(const LoopbackUdpClient& client, const std::string& text, std::vector<std::string>* seen) {
  return client.WaitFor(text, 30000, seen) == text;
}

TEST(KorvodService, StatusIndicationsFollowTheWaitingSequenceAndAccuracy) {
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  SimHandset sim;
  sim.SetMotion("start 45 0 0\n");
  sim.SetControl("service=1");  // nothing enabled: the daemon waits
  pid_t pid = sim.StartDaemon();

  // Become the service's client (its first reply also shows it is up).
  LoopbackUdpClient client(kServicePort);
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
  EXPECT_TRUE(WaitForReport(client, "TaviDSvcStaInd,1,-1", &seen));
  // A still device without calibration stays at accuracy 0, which is
  // reported on the 17th posture output.
  EXPECT_TRUE(WaitForReport(client, "TaviDSvcStaInd,1,0", &seen));
  EXPECT_GE(sim.Records("posture").size(), 17u);

  // Disabling: "waiting" with the last reported accuracy, then running again.
  sim.SetControl("service=1 sleep=skip");
  EXPECT_TRUE(WaitForReport(client, "TaviDSvcStaInd,0,0", &seen));
  sim.SetControl("service=1 oflag=1 sleep=skip");
  EXPECT_TRUE(WaitForReport(client, "TaviDSvcStaInd,1,0", &seen));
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
    while (d != LoopbackUdpClient::kNothing && d.rfind("getResp", 0) != 0) d = client.Receive(100);
    silent = d == LoopbackUdpClient::kNothing;
  }
  EXPECT_TRUE(silent);
  EXPECT_EQ(-1, sim.WaitDaemon(pid, 0));
  sim.StopDaemon(pid);
}

}  // namespace
