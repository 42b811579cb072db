#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "LogCapture.h"
#include "SimHandset.h"
#include "WaitUntil.h"

namespace {

const char kTag[] = "[Tavi][Daemon]";
const int kWaitMs = 30000;  // generous for the emulated build

// Time for the running daemon to pick up a changed control file.
int SettleMs() { return std::string(KORVO_EMULATOR).empty() ? 50 : 400; }

void SleepMs(int ms) {
  struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
  nanosleep(&ts, nullptr);
}

class KorvodTest : public ::testing::Test {
 protected:
  KorvodTest() : cap_(sim_.root() + "/log.txt") { setenv("PLATFORM_LOG_STDERR", "0", 1); }
  ~KorvodTest() override {
    if (pid_ > 0) sim_.StopDaemon(pid_);
  }
  void Start(const std::string& control) {
    sim_.SetControl(control);
    pid_ = sim_.StartDaemon();
  }
  int ExitStatus() {
    int status = sim_.WaitDaemon(pid_, kWaitMs);
    pid_ = -1;
    return status;
  }
  size_t CountText(const std::string& text, int prio = -1) {
    auto t = cap_.Texts(kTag, prio);
    return static_cast<size_t>(std::count(t.begin(), t.end(), text));
  }
  bool WaitForText(const std::string& text, size_t count = 1) {
    return WaitUntil([&] { return CountText(text) >= count; }, kWaitMs);
  }

  SimHandset sim_;
  LogCapture cap_;
  pid_t pid_ = -1;
};

TEST_F(KorvodTest, BannerChipAndRunningCycle) {
  sim_.SetChipInfo("KORVO5 - 0x49 rev 7");
  sim_.SetMotion("start 120 0 0\n");
  Start("mflag=1 oflag=1 gflag=1");
  ASSERT_TRUE(sim_.WaitForRecords("posture", 40, kWaitMs));
  auto lines = cap_.Lines(kTag);
  ASSERT_GE(lines.size(), 5u);
  const std::string stars(65, '*');
  EXPECT_EQ(stars + "\n", lines[0].text);
  EXPECT_EQ("   TAVI DAEMON, version: 1.2.8\n", lines[1].text);
  EXPECT_EQ("   TAVI Spinor2, version: 1.2.0\n", lines[2].text);
  EXPECT_EQ(stars + "\n", lines[3].text);
  EXPECT_EQ("[_MagChipCheck] Chip-Info: KORVO5 - 0x49 rev 7\n", lines[4].text);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(3, lines[i].priority);
  EXPECT_TRUE(cap_.Texts(kTag, 6).empty());

  // Every cycle writes calibrated data; the posture follows the device.
  auto posture = sim_.Records("posture").back().values;
  ASSERT_EQ(4u, posture.size());
  EXPECT_NEAR(120, posture[0], 2);
  EXPECT_NEAR(0, posture[1], 2);
  EXPECT_EQ(7u, sim_.Records("calidata").back().values.size());
  EXPECT_FALSE(sim_.Records("gyro").empty());
  EXPECT_EQ(38u, sim_.sandbox().ReadFile("/data/data/tavi/TVNVM0").size());
  EXPECT_EQ(-1, sim_.WaitDaemon(pid_, 0));  // still running
}

TEST_F(KorvodTest, PostureFollowsTurnsAndTilts) {
  // Counter-clockwise about the screen normal lowers the heading: 40° to 310°;
  // then tilt the top up by 30°.
  sim_.SetMotion("start 40 0 0\nstill 1\nturn 3 z 30\nstill 3\nturn 1 x 30\nstill 3\n");
  Start("mflag=1 oflag=1 truth=1");
  ASSERT_TRUE(sim_.WaitForRecords("truth", 1000, kWaitMs));  // 10 s of simulated time
  auto truth = sim_.Records("truth");
  auto posture = sim_.Records("posture");
  ASSERT_FALSE(posture.empty());
  auto at = [&posture](int64_t ms) {
    std::vector<int64_t> last;
    for (const SimRecord& r : posture) {
      if (r.sim_ms <= ms) last = r.values;
    }
    return last;
  };
  const int64_t t0 = truth.front().sim_ms;
  auto before = at(t0 + 900);
  auto turned = at(t0 + 6900);
  auto tilted = at(t0 + 10000);
  ASSERT_EQ(4u, before.size());
  ASSERT_EQ(4u, turned.size());
  ASSERT_EQ(4u, tilted.size());
  EXPECT_NEAR(40, before[0], 2);
  EXPECT_NEAR(310, turned[0], 3);
  EXPECT_NEAR(0, turned[1], 2);
  EXPECT_NEAR(30, std::abs(tilted[1]), 3);  // pitch magnitude; its sign is the library's convention
  EXPECT_NEAR(0, tilted[2], 3);
}

struct StartFailure {
  const char* name;
  bool accel, mag;
  const char* chip;  // nullptr: no chip-info file
  const char* error;
};

class KorvodStartFailure : public KorvodTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(KorvodStartFailure, ExitsWith255AfterItsErrorLine) {
  const StartFailure& f = GetParam();
  if (!f.accel) sim_.RemoveDevice("/dev/gsensor");
  if (!f.mag) sim_.RemoveDevice("/dev/msensor");
  if (f.chip) {
    sim_.SetChipInfo(f.chip);
  } else {
    unlink(sim_.sandbox().Path("/sys/bus/platform/drivers/msensor/chipinfo").c_str());
  }
  Start("mflag=1");
  EXPECT_EQ(255, ExitStatus());
  auto errors = cap_.Texts(kTag, 6);
  ASSERT_GE(errors.size(), 2u);
  EXPECT_EQ(f.error, errors[errors.size() - 2]);
  EXPECT_EQ("[TAVID] ERR: INIT fail!\n", errors.back());
  EXPECT_TRUE(sim_.Records().empty());  // nothing reached the drivers
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KorvodStartFailure,
    ::testing::Values(StartFailure{"BothSensorsMissing", false, false, "KORVO5 - 0x49", "fail to open /dev/msensor\n"},
                      StartFailure{"WrongChip", true, true, "KORVO5 - 0x4A", "ERR: unknown chip: KORVO5 - 0x4A\n"},
                      StartFailure{"NoChipInfo", true, true, nullptr,
                                   "ERR: fail to open /sys/bus/platform/drivers/msensor/chipinfo\n"}),
    [](const ::testing::TestParamInfo<StartFailure>& param) { return std::string(param.param.name); });

TEST_F(KorvodTest, ZeroMagnetometerSkipsProcessingAndOutputs) {
  Start("mflag=1 oflag=1 gflag=1 debug=1 magzero=1");
  ASSERT_TRUE(WaitForText("[_ProcessSensorsData] zero mag data. supposed that mag sensor is disabled...\n", 20));
  EXPECT_TRUE(sim_.Records("posture").empty());
  EXPECT_TRUE(sim_.Records("calidata").empty());
  EXPECT_TRUE(sim_.Records("gyro").empty());
}

TEST_F(KorvodTest, WaitingSequenceBlocksUntilASensorIsEnabled) {
  Start("debug=1");
  ASSERT_TRUE(WaitForText("waiting for Mag sensor or Orientation sensor to be enabled...\n"));
  SleepMs(100);
  EXPECT_TRUE(sim_.Records().empty());  // blocked in the open-status request
  EXPECT_EQ(1u, CountText("[_CheckSensorsState] s_nSensorStatus: 0\n"));

  sim_.SetControl("debug=1 oflag=1");
  ASSERT_TRUE(sim_.WaitForRecords("calidata", 5, kWaitMs));
  auto records = sim_.Records();
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ("openstatus", records[0].kind);
  EXPECT_EQ("init", records[1].kind);
  // The libraries were re-opened after the wait (start-up ran before the
  // first control block switched tracing on).
  EXPECT_EQ(1u, CountText("[_InitLib] close MUI LIB...\n"));
  EXPECT_EQ(1u, CountText("[_InitLib] close CAL LIB...\n"));
  EXPECT_GE(CountText("[_CheckSensorsState] s_nSensorStatus: 4\n"), 1u);
}

TEST_F(KorvodTest, PacingModesAndTheMinimumDelay) {
  sim_.SetMotion("start 10 0 0\n");
  struct Case {
    const char* control;
    int64_t expected_sleep;  // 0: none
  } cases[] = {{"pacing=1 delay=20", 20}, {"pacing=1 delay=5", 10}, {"pacing=50 delay=20", 50},
               {"pacing=-3 delay=20", 0}, {"pacing=0 delay=20", 0}};
  Start("mflag=1 sleep=skip pacing=0");
  ASSERT_TRUE(sim_.WaitForRecords("calidata", 1, kWaitMs));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    sim_.SetControl(std::string("mflag=1 sleep=skip ") + c.control);
    SleepMs(SettleMs());  // let the daemon see the new control block
    sim_.ClearRecords();
    ASSERT_TRUE(sim_.WaitForRecords("calidata", 20, kWaitMs));
    auto sleeps = sim_.Records("sleep");
    if (c.expected_sleep == 0) {
      EXPECT_TRUE(sleeps.empty());
    } else {
      ASSERT_FALSE(sleeps.empty());
      for (const SimRecord& s : sleeps) EXPECT_EQ(c.expected_sleep, s.values.at(0));
    }
  }
}

TEST_F(KorvodTest, FailedControlReadFallsBackToDefaults) {
  Start("mflag=1 debug=3 pacing=1 delay=40 sleep=skip");
  ASSERT_TRUE(sim_.WaitForRecords("sleep", 3, kWaitMs));
  sim_.SetControl("mflag=1 debug=3 pacing=1 delay=40 sleep=skip fail=0x80048306");
  SleepMs(SettleMs());
  sim_.ClearRecords();
  cap_.Clear();
  ASSERT_TRUE(sim_.WaitForRecords("calidata", 20, kWaitMs));
  EXPECT_TRUE(sim_.Records("sleep").empty());  // pacing mode 0
  EXPECT_TRUE(cap_.Texts(kTag, 3).empty());     // debug flags 0
  EXPECT_TRUE(cap_.Texts(kTag, 6).empty());     // and no error line for it
}

TEST_F(KorvodTest, RunsWithoutGyroscope) {
  sim_.RemoveDevice("/dev/gyroscope");
  Start("mflag=1 gflag=1");
  ASSERT_TRUE(sim_.WaitForRecords("calidata", 50, kWaitMs));
  EXPECT_TRUE(sim_.Records("gyro").empty());
  EXPECT_EQ((std::vector<std::string>{"fail to open /dev/gyroscope\n"}), cap_.Texts(kTag, 6));
}

// The sleeps a failing cycle takes before its next try (recorded, not slept).
std::vector<int64_t> Sleeps(const SimHandset& sim, size_t count) {
  std::vector<int64_t> ms;
  for (const SimRecord& r : sim.Records("sleep")) {
    if (ms.size() < count) ms.push_back(r.values.at(0));
  }
  return ms;
}

TEST_F(KorvodTest, WithoutMagnetometerEveryCycleWaitsAndBacksOff) {
  sim_.RemoveDevice("/dev/msensor");
  Start("sleep=skip");
  // Every cycle runs the waiting sequence, whose requests fail at once, and
  // its read fails: it waits the delay (10 ms, the control read failing),
  // twice as long after every further failure, at most a second.
  ASSERT_TRUE(sim_.WaitForRecords("sleep", 10, kWaitMs));
  EXPECT_EQ((std::vector<int64_t>{10, 20, 40, 80, 160, 320, 640, 1000, 1000, 1000}), Sleeps(sim_, 10));
  // Each failing request is logged once; repeats are only counted.
  EXPECT_EQ(1u, CountText("ERR: ECOMPASS_IOC_GET_OPEN_STATUS failed\n", 6));
  EXPECT_EQ(1u, CountText("ERR: MSENSOR_IOCTL_INIT\n", 6));
  EXPECT_EQ(1u, CountText("ERR: fail to read Mag sensor data\n", 6));
  EXPECT_EQ(0u, CountText("ERR: fail to read Accel sensor data\n"));
  for (const SimRecord& r : sim_.Records()) EXPECT_EQ("sleep", r.kind);
}

TEST_F(KorvodTest, FailingMagnetometerReadBacksOffAndRecovers) {
  Start("mflag=1 oflag=1 delay=20 sleep=skip fail=0x80048303");
  ASSERT_TRUE(sim_.WaitForRecords("sleep", 8, kWaitMs));
  EXPECT_EQ((std::vector<int64_t>{20, 40, 80, 160, 320, 640, 1000, 1000}), Sleeps(sim_, 8));
  EXPECT_EQ(1u, CountText("ERR: fail to read Mag sensor data\n", 6));
  EXPECT_TRUE(sim_.Records("calidata").empty());

  // Once the reads work the cycle is paced by them again (mode 0: no sleep).
  sim_.SetControl("mflag=1 oflag=1 delay=20 sleep=skip");
  ASSERT_TRUE(sim_.WaitForRecords("calidata", 1, kWaitMs));
  sim_.ClearRecords();
  ASSERT_TRUE(sim_.WaitForRecords("calidata", 20, kWaitMs));
  EXPECT_TRUE(sim_.Records("sleep").empty());
}

TEST_F(KorvodTest, FlagFailureCountsAsDisabledForThatCycle) {
  Start("mflag=1 debug=1 fail=0x8002831E");
  // Magnetometer flag fails, orientation flag 0: nothing counts as enabled,
  // so every cycle runs the waiting sequence (which the driver answers at
  // once, its magnetometer being on).
  ASSERT_TRUE(sim_.WaitForRecords("openstatus", 3, kWaitMs));
  EXPECT_EQ(1u, CountText("ERR: fail to ECOMPASS_IOC_GET_MFLAG\n", 6));  // then only counted
  EXPECT_GE(CountText("waiting for Mag sensor or Orientation sensor to be enabled...\n"), 3u);
  EXPECT_EQ(0u, CountText("[_CheckSensorsState] s_nSensorStatus: 2\n"));
}

// CPU time (user + system) a process has used so far, in seconds.
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t end_of_name = stat.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end_of_name + 2));
  std::string field;
  long long ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i >= 14) ticks += atoll(field.c_str());  // utime, stime
  }
  return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A daemon whose driver keeps failing, with a log of its own.
struct FailingHandset {
  explicit FailingHandset(const char* control, bool remove_magnetometer) {
    log = std::make_unique<LogCapture>(sim.root() + "/log.txt");
    if (remove_magnetometer) sim.RemoveDevice("/dev/msensor");
    sim.SetControl(control);
    pid = sim.StartDaemon();
  }
  ~FailingHandset() { sim.StopDaemon(pid); }
  bool Started() const {
    return WaitUntil([&] { return log->Contains(kTag, "ERR: fail to read Mag sensor data\n"); }, kWaitMs);
  }
  SimHandset sim;
  std::unique_ptr<LogCapture> log;
  pid_t pid = -1;
};

// Ten seconds of a missing magnetometer and of a failing magnetometer read
// (pacing mode 0, nothing else pacing the cycle): the daemon must neither
// spin nor flood the log. CPU time is the daemon's own, so a loaded machine
// does not change the figure; the emulator inflates it, hence its looser
// bound, still far below the busy loop this guards against.
TEST(FailingDriver, CostsLittleCpuAndFewLogLines) {
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  FailingHandset missing("mflag=1 oflag=1", true);
  FailingHandset failing("mflag=1 oflag=1 fail=0x80048303", false);
  ASSERT_TRUE(missing.Started());
  ASSERT_TRUE(failing.Started());
  const double cpu0[2] = {CpuSeconds(missing.pid), CpuSeconds(failing.pid)};
  const int kSeconds = 10;
  SleepMs(kSeconds * 1000);
  const double cpu1[2] = {CpuSeconds(missing.pid), CpuSeconds(failing.pid)};
  const double limit = std::string(KORVO_EMULATOR).empty() ? 0.02 : 0.05;
  const FailingHandset* handsets[2] = {&missing, &failing};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "missing magnetometer" : "failing magnetometer read");
    ASSERT_GE(cpu0[i], 0.0);
    const double share = (cpu1[i] - cpu0[i]) / kSeconds;
    printf("%s: %.2f %% of a core, %zu log lines\n", i == 0 ? "missing magnetometer" : "failing read",
           100.0 * share, handsets[i]->log->Lines().size());
    EXPECT_LT(share, limit);
    EXPECT_LT(handsets[i]->log->Lines().size(), 50u);
    EXPECT_EQ(-1, HandsetSandbox::Wait(handsets[i]->pid, 0));  // still running
  }
}

}  // namespace
