// The calibration command service inside korvod on the simulated handset,
// reached over real loopback UDP as the calibration tool reaches it.

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "LoopbackUdpClient.h"
#include "SimHandset.h"
#include "WaitUntil.h"

namespace {

constexpr int kServicePort = 62823;
// qemu-arm runs the daemon about ten times slower.
const int kSlow = KORVO_EMULATOR[0] != '\0' ? 10 : 1;

const char kRunning[] = "service=1 mflag=1 oflag=1 realtime=1";

class CommandServiceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    sim_.sandbox().MakeDirs("/data/data");
    sim_.SetMotion("still 1 0 0 0");
  }
  void TearDown() override {
    if (pid_ > 0) {
      // Still running: no crash and no sanitizer stop on the way.
      EXPECT_EQ(HandsetSandbox::Wait(pid_, 0), -1);
      sim_.StopDaemon(pid_);
    }
    std::string err = sim_.sandbox().ReadFile("/korvod.err");
    EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
  }

  // Starts korvod with the accelerometer driver's calibration registers
  // (libhandset_gsensor_cali.so) ahead of the simulated drivers.
  void StartDaemon(const std::string& control) {
    sim_.SetControl(control);
    sim_.sandbox().PrependPreload(HandsetSandbox::LibPath("libhandset_gsensor_cali.so"));
    pid_ = sim_.StartDaemon();
    ASSERT_GT(pid_, 0);
  }

  // Polls with "get,0" until the service answers; false after the deadline.
  bool WaitForService(const LoopbackUdpClient& client, int seconds = 10) {
    for (int i = 0; i < seconds * kSlow * 5; i++) {
      std::string reply = client.Request("get,0", 200);
      while (reply.rfind("TaviDSvcStaInd,", 0) == 0) reply = client.Receive(200);
      if (reply.rfind("getResp,0,", 0) == 0) return true;
    }
    return false;
  }

  // The next datagram that is not a status indication.
  std::string Reply(const LoopbackUdpClient& client, const std::string& request) {
    client.Send(request);
    return NextReply(client);
  }
  std::string NextReply(const LoopbackUdpClient& client, int timeout_ms = 3000) {
    for (;;) {
      std::string reply = client.Receive(timeout_ms * kSlow);
      if (reply.rfind("TaviDSvcStaInd,", 0) != 0) return reply;
    }
  }

  // The accelerometer calibration record in the NVRAM stand-in.
  std::vector<float> Nvram() {
    std::string bytes = sim_.sandbox().ReadFile("/data/nvram/APCFG/APRDCL/HWMON_ACC");
    std::vector<float> values(bytes.size() / sizeof(float));
    memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
  }

  // The first datagram starting with `prefix`, skipping reports of other
  // kinds; "<none>" after `timeout_ms`.
  std::string WaitFor(const LoopbackUdpClient& client, const std::string& prefix, int timeout_ms) {
    const std::string text = client.WaitFor(prefix, timeout_ms * kSlow);
    return text.empty() ? LoopbackUdpClient::kNothing : text;
  }

  // The accuracy file once it reads `want`, or what it reads after the
  // timeout: the daemon writes it after the report has gone out.
  std::string WaitForAccuracy(const std::string& want, int timeout_ms = 3000) {
    std::string text;
    WaitUntil([&] { return (text = Accuracy()) == want; }, timeout_ms * kSlow, 20);
    return text;
  }

  std::string Accuracy() {
    std::string text = sim_.sandbox().ReadFile("/sys/bus/platform/drivers/gsensor/accuracy");
    return text.substr(0, text.find('\0'));
  }

  SimHandset sim_;
  LogCapture log_{sim_.root() + "/log"};
  pid_t pid_ = -1;
};

TEST_F(CommandServiceEndToEnd, ParameterRequestsAndErrors) {
  StartDaemon(kRunning);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));

  EXPECT_EQ(Reply(client, "get,5"), "getResp,5,0.100000,0");
  EXPECT_EQ(Reply(client, "set,4,25"), "setResp,4,0");
  EXPECT_EQ(Reply(client, "get,4"), "getResp,4,25.000000,0");
  EXPECT_EQ(Reply(client, "set,4,25.5"), "setResp,4,0");
  EXPECT_EQ(Reply(client, "get,4"), "getResp,4,25.500000,0");
  // What is not one finite number in range is refused and stores nothing.
  for (const char* value : {"nan", "inf", "-inf", "1e308", "0x10", "abc", "1e5", "1e-3", "-1"}) {
    EXPECT_EQ(Reply(client, std::string("set,4,") + value), "error,invalid set command") << value;
  }
  EXPECT_EQ(Reply(client, "get,4"), "getResp,4,25.500000,0");
  EXPECT_EQ(Reply(client, "set,-1,3"), "setResp,-1,1");
  EXPECT_EQ(Reply(client, "get,33"), "error,invalid get request");
  EXPECT_EQ(Reply(client, "set,40,1.0"), "error,invalid set request ID");
  EXPECT_EQ(Reply(client, "cal,0"), "error,invalid cal command");
  EXPECT_EQ(Reply(client, "hello"), "error,invalid command");
  EXPECT_EQ(Reply(client, ",\n"), "error,parsing error");
  EXPECT_EQ(Reply(client, ""), "error,parsing error");
  EXPECT_EQ(Reply(client, std::string(3000, 'A')), "error,parsing error");
  client.Send("calGet,7");
  EXPECT_EQ(NextReply(client, 300), "<none>");
}

TEST_F(CommandServiceEndToEnd, MagnetometerCalibrationRequests) {
  StartDaemon(kRunning);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));

  EXPECT_EQ(Reply(client, "cal,2,2"), "calResp,2,2,0");
  EXPECT_EQ(Reply(client, "cal,2,3"), "calResp,2,3,0");
  EXPECT_EQ(Reply(client, "cal,2,7"), "calResp,2,7,1");
  EXPECT_EQ(Reply(client, "cal,3,0"), "calResp,3,0,2");
  // Nothing calibrated yet: the cache is zero and the store element fails
  // its check, which the reply shows as zeros.
  const std::string zeros = "0.000000,0.000000,0.000000,0.000000,0.000000,0.000000";
  EXPECT_EQ(Reply(client, "calGet,2"), "calGetResp,2," + zeros);
  EXPECT_EQ(Reply(client, "calGet,3"), "calGetResp,3," + zeros);
  EXPECT_EQ(Reply(client, "nvmClear,3"), "nvmClearResp,3,0");
  EXPECT_EQ(Reply(client, "nvmClear,2"), "nvmClearResp,2,8");
}

TEST_F(CommandServiceEndToEnd, AccelerometerCalibrationStoreAndClear) {
  // The accelerometer reads 0.49, -0.98, 0 m/s² off while lying flat.
  sim_.sandbox().WriteFile("/sim/gsensor", "bias 0.49 -0.98 0\n");
  StartDaemon(kRunning);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));

  EXPECT_EQ(Reply(client, "calGet,0"), "calGetResp,0,0,0,0");
  client.Send("cal,0,0");
  std::string report = NextReply(client, 5000);
  ASSERT_EQ(report.rfind("calGetResp,0,", 0), 0u) << report;
  EXPECT_EQ(NextReply(client), "calResp,0,0,0");
  EXPECT_EQ(Accuracy(), "3");
  // The report carries the offsets (mg) of the record kept in NVRAM.
  std::vector<float> nvram = Nvram();
  ASSERT_EQ(nvram.size(), 3u);
  EXPECT_NEAR(nvram[0], -0.49f, 0.05f);
  EXPECT_NEAR(nvram[1], 0.98f, 0.05f);
  char expected[64];
  snprintf(expected, sizeof expected, "calGetResp,0,%d,%d,%d",
           static_cast<int16_t>(nvram[0] * 1000.f / 9.8017f),
           static_cast<int16_t>(nvram[1] * 1000.f / 9.8017f),
           static_cast<int16_t>(nvram[2] * 1000.f / 9.8017f));
  EXPECT_EQ(report, expected);
  // The stored copy holds what the report said; the daemon keeps answering
  // zeros for the offsets it applies on top of the driver's calibration.
  EXPECT_EQ(Reply(client, "calGet,1"), "calGetResp,1," + report.substr(13));
  EXPECT_EQ(Reply(client, "calGet,0"), "calGetResp,0,0,0,0");

  EXPECT_EQ(Reply(client, "nvmClear,1"), "nvmClearResp,1,0");
  EXPECT_EQ(Accuracy(), "2");
  EXPECT_EQ(Nvram(), std::vector<float>({0.f, 0.f, 0.f}));
  EXPECT_EQ(Reply(client, "calGet,1"), "calGetResp,1,0,0,0");
}

// The platform's one-shot measurement samples for about a second (20 × 50 ms);
// the cycle, and with it the compass, keeps its rate meanwhile.
TEST_F(CommandServiceEndToEnd, CycleKeepsItsRateDuringAOneShotCalibration) {
  StartDaemon(kRunning);  // realtime: every magnetometer read takes 10 ms
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));
  const size_t before = sim_.Records("calidata").size();
  const auto start = std::chrono::steady_clock::now();
  client.Send("cal,0,0");
  std::string report = NextReply(client, 5000);
  ASSERT_EQ(report.rfind("calGetResp,0,", 0), 0u) << report;
  ASSERT_EQ(NextReply(client), "calResp,0,0,0");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t cycles = sim_.Records("calidata").size() - before;
  printf("%zu cycles during %.2f s of calibration (%.0f per second)\n", cycles, seconds, cycles / seconds);
  EXPECT_GE(seconds, 0.95);
  // Holding the library lock through the measurement let through one cycle.
  EXPECT_GE(cycles, 20u);
}

// libhwm failures: the replies say so, and driver, NVRAM and store keep the
// calibration they had.
TEST_F(CommandServiceEndToEnd, FailedAccelerometerCalibrationAndClearChangeNothing) {
  sim_.sandbox().WriteFile("/sim/gsensor", "bias 0.49 -0.98 0\n");
  StartDaemon(kRunning);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));
  client.Send("cal,0,0");
  std::string report = NextReply(client, 5000);
  ASSERT_EQ(NextReply(client), "calResp,0,0,0");
  const std::string stored = "calGetResp,1," + report.substr(13);
  const std::vector<float> nvram = Nvram();
  ASSERT_EQ(Reply(client, "calGet,1"), stored);

  // The driver refuses to reset its calibration.
  sim_.sandbox().WriteFile("/sim/gsensor", "bias 0.49 -0.98 0\nfail clear\n");
  EXPECT_EQ(Reply(client, "nvmClear,1"), "nvmClearResp,1,1");
  EXPECT_EQ(Reply(client, "calGet,1"), stored);
  EXPECT_EQ(Nvram(), nvram);
  EXPECT_EQ(Accuracy(), "3");

  // NVRAM cannot be written (its record became a directory); a new bias is
  // measured but neither NVRAM nor the store take it.
  const std::string record = sim_.sandbox().Path("/data/nvram/APCFG/APRDCL/HWMON_ACC");
  ASSERT_EQ(0, unlink(record.c_str()));
  ASSERT_EQ(0, mkdir(record.c_str(), 0700));
  sim_.sandbox().WriteFile("/sim/gsensor", "bias 0.2 0.1 0\n");
  EXPECT_EQ(Reply(client, "cal,0,0"), "calResp,0,0,1");
  EXPECT_EQ(Reply(client, "calGet,1"), stored);
  EXPECT_EQ(Reply(client, "nvmClear,1"), "nvmClearResp,1,1");
  EXPECT_EQ(Reply(client, "calGet,1"), stored);
  ASSERT_EQ(0, rmdir(record.c_str()));
  EXPECT_EQ(Reply(client, "nvmClear,1"), "nvmClearResp,1,0");
  EXPECT_EQ(Reply(client, "calGet,1"), "calGetResp,1,0,0,0");
}

// A multi-position run of the library: started by the command, finished by
// the cycle once the handset was held still in enough positions; the result
// reaches driver, NVRAM and store and is reported unsolicited.
TEST_F(CommandServiceEndToEnd, AccelerometerMultiPositionRun) {
  sim_.sandbox().WriteFile("/sim/gsensor", "bias 0.49 -0.98 0\n");
  // Flat long enough for the run to be started, then three more positions.
  // The positions pass in real time; under the emulator a loaded machine
  // runs fewer cycles per second, so each position is held longer there.
  const std::string hold = kSlow > 1 ? "4" : "1.2";
  sim_.SetMotion("noise 0.02 0.3\nstill 3 0 0 0\nstill " + hold + " 0 90 0\nstill " + hold + " 0 0 90\nstill " +
                 hold + " 0 -90 0\nstill " + hold + " 0 0 -90\nstill 3600 0 0 0");
  StartDaemon("service=1 mflag=1 oflag=1 period=20 realtime=1");
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));
  EXPECT_EQ(Reply(client, "cal,0,1"), "calResp,0,1,0");
  EXPECT_EQ(Reply(client, "cal,0,1"), "calResp,0,1,1");  // already in progress

  std::string report = WaitFor(client, "calGetResp,0,", 20000);
  ASSERT_EQ(report.rfind("calGetResp,0,", 0), 0u) << report;
  EXPECT_EQ(WaitForAccuracy("3"), "3");
  EXPECT_EQ(Reply(client, "calGet,1"), "calGetResp,1," + report.substr(13));
  std::vector<float> nvram = Nvram();
  ASSERT_EQ(nvram.size(), 3u);
  EXPECT_NEAR(nvram[0], -0.49f, 0.1f);
  EXPECT_NEAR(nvram[1], 0.98f, 0.1f);
}

// Commands keep arriving while the cycle calibrates the magnetometer; the
// daemon serialises them with its processing (checked under
// ThreadSanitizer) and answers every one.
TEST_F(CommandServiceEndToEnd, CommandsDuringProcessing) {
  sim_.SetMotion("hardiron 20 -10 5\nnoise 0.02 0.3\nfigure8 30");
  StartDaemon("service=1 mflag=1 oflag=1 period=10");
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));
  const char* const requests[] = {"get,6", "set,6,0.35", "calGet,2", "calGet,3", "cal,2,3",
                                  "nvmClear,3", "get,26", "calGet,1"};
  int answered = 0;
  const int rounds = kSlow > 1 ? 3 : 15;
  for (int round = 0; round < rounds; round++) {
    for (const char* request : requests) {
      std::string reply = Reply(client, request);
      std::string command = request;
      command = command.substr(0, command.find(','));
      answered += reply.rfind(command + "Resp,", 0) == 0 ? 1 : 0;
      EXPECT_NE(reply.rfind("error,", 0), 0u) << request << " -> " << reply;
    }
  }
  EXPECT_EQ(answered, rounds * 8);
}

TEST_F(CommandServiceEndToEnd, StatusIndicationsFollowTheFirstRequester) {
  // Nothing enabled: the daemon reports "waiting" before anyone asked.
  StartDaemon("service=1 realtime=1");
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));
  EXPECT_EQ(client.Receive(300 * kSlow), "<none>");
  sim_.SetControl(kRunning);
  EXPECT_EQ(client.Receive(3000 * kSlow), "TaviDSvcStaInd,1,-1");
}

TEST_F(CommandServiceEndToEnd, ControlWordStopsAndRestartsTheService) {
  StartDaemon(kRunning);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));

  // Bound to the loopback interface only (127.0.0.1:62823 in /proc/net/udp).
  std::ifstream udp("/proc/net/udp");
  std::string table((std::istreambuf_iterator<char>(udp)), std::istreambuf_iterator<char>());
  EXPECT_NE(table.find("0100007F:F567"), std::string::npos) << table;
  EXPECT_EQ(table.find("00000000:F567"), std::string::npos) << table;

  sim_.SetControl("service=0 mflag=1 oflag=1 realtime=1");
  ASSERT_TRUE(WaitUntil([&] { return log_.Contains("Sensors", "Tavi_CommandClose: exiting\n"); },
                        2000 * kSlow, 20));
  EXPECT_EQ(client.Request("get,5", 300), "<none>");

  sim_.SetControl(kRunning);
  ASSERT_TRUE(WaitForService(client));
  // Another app's "quit" does not take the service down.
  EXPECT_EQ(Reply(client, "quit"), "error,invalid command");
  EXPECT_EQ(Reply(client, "get,5"), "getResp,5,0.100000,0");
}

// The port is taken when the service starts: the bind fails, the thread
// ends, and the cycle starts it again (after a pause) until it binds.
TEST_F(CommandServiceEndToEnd, ServiceComesBackAfterAFailedBind) {
  int squatter = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);  // not inherited by korvod
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kServicePort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(0, bind(squatter, reinterpret_cast<sockaddr*>(&address), sizeof address));
  StartDaemon(kRunning);
  ASSERT_TRUE(WaitUntil(
      [&] { return log_.Contains("Sensors", "Tavi_CommandThread: error on bind(): 98 = Address already in use"); },
      5000 * kSlow));
  close(squatter);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client, 40)) << sim_.sandbox().ReadFile("/log");
  const auto errors = log_.Texts("[Tavi][Daemon]", 6);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "ERR: command service ended; restarting it (attempt 1)\n");
}

TEST_F(CommandServiceEndToEnd, CalibrationToolTalksToTheDaemon) {
  StartDaemon(kRunning);
  LoopbackUdpClient client(kServicePort);
  ASSERT_TRUE(WaitForService(client));
  std::string command = std::string(KORVO_EMULATOR) + " " + KORVO_BIN_DIR + "/korvoctl get 5 2>&1";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buffer[512];
  std::string out;
  while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  int status = pclose(p);
  EXPECT_EQ(out, "getResp,5,0.100000,0\n  parameter 5 = 0.100000\n");
  EXPECT_EQ(WEXITSTATUS(status), 0);

  sim_.StopDaemon(pid_);
  pid_ = -1;
  command = std::string(KORVO_EMULATOR) + " " + KORVO_BIN_DIR + "/korvoctl -t 300 get 5 2>&1";
  p = popen(command.c_str(), "r");
  out.clear();
  while (fgets(buffer, sizeof buffer, p) != nullptr) out += buffer;
  status = pclose(p);
  EXPECT_NE(out.find("is korvod running"), std::string::npos) << out;
  EXPECT_EQ(WEXITSTATUS(status), 2);
}

}  // namespace
