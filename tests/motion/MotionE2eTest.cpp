// korvod on the simulated handset, end to end: the compass calibrates itself
// from a figure-eight wave and reports accurate headings; a restart reloads
// the stored calibration; the virtual gyroscope follows a constant turn; the
// accelerometer calibrations recover a known sensor bias.
//
// Figures are printed (mean and worst errors) besides being checked.

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <map>

#include <gtest/gtest.h>

#include "MotionHarness.h"

namespace {

const double kPi = 3.14159265358979323846;

// A handset with hard iron of tens of µT and soft iron within ±15 %.
const char* kEnvironment =
    "field 45 60\n"
    "hardiron 30 -22 15\n"
    "softiron 1.12 0.88 1.05\n"
    "noise 0.02 0.25\n"
    "seed 7\n";

struct Pose {
  double heading, pitch, roll;
};
// Each pose tilts about one axis only: the compass reports pitch and roll in
// its own Euler order, which matches the simulation's (Android's) order only
// for single-axis tilts; for combined tilts the two conventions give
// different, equally valid angle triples.
const Pose kPoses[8] = {{0, 0, 0},     {45, 20, 0},  {90, 0, 15},  {135, -25, 0},
                        {180, 0, -30}, {225, 30, 0}, {270, 0, 25}, {315, -15, 0}};
// The wave must be brisk: the stillness detector counts slow turns as still.
const double kWaveEnd = 25.0;  // s: 1 still + three 8 s figure-eights
// Heading changes below 8° are followed progressively slower, so a pose is
// held 6 s and judged over its last second.
const double kPoseHold = 6.0;
const double kTurnStart = kWaveEnd + 8 * kPoseHold + 2.0;
const double kTurnRate = 45.0;  // deg/s about z
const double kTurnLength = 8.0;

struct Stats {
  double sum = 0, worst = 0;
  int n = 0;
  void Add(double e) {
    sum += fabs(e);
    worst = std::max(worst, fabs(e));
    n++;
  }
  double Mean() const { return n ? sum / n : 0; }
};

std::string CompassScript() {
  std::string s = kEnvironment;
  s += "still 1\nfigure8 8\nfigure8 8\nfigure8 8\n";
  char line[96];
  for (const Pose& p : kPoses) {
    snprintf(line, sizeof line, "still %.1f %.1f %.1f %.1f\n", kPoseHold, p.heading, p.pitch, p.roll);
    s += line;
  }
  snprintf(line, sizeof line, "still 2 315 0 0\nturn %.1f z %.1f\nstill 2\n", kTurnLength, kTurnRate);
  s += line;
  return s;
}

// Truth (heading, pitch, roll in degrees; rates in deg/s) by sim time.
std::map<int64_t, SimRecord> TruthByTime(const SimHandset& sim) {
  std::map<int64_t, SimRecord> m;
  for (SimRecord& r : sim.Records("truth")) m[r.sim_ms] = r;
  return m;
}

// The daemon's stderr carries sanitizer reports in the sanitizer builds.
void ExpectNoSanitizerReport(SimHandset& sim) {
  std::string err = sim.sandbox().ReadFile("/korvod.err");
  EXPECT_EQ(std::string::npos, err.find("runtime error")) << err;
  EXPECT_EQ(std::string::npos, err.find("Sanitizer")) << err;
}

void StartSim(SimHandset& sim, const std::string& script, const std::string& control) {
  sim.SetMotion(script);
  sim.SetControl(control);
}

}  // namespace

TEST(MotionEndToEnd, CompassCalibratesReportsHeadingsAndSurvivesARestart) {
  SimHandset sim;
  StartSim(sim, CompassScript(), "delay=10 mflag=1 oflag=1 gflag=0 period=10 sleep=skip truth=1");
  pid_t pid = StartKorvodWithCali(sim);
  ASSERT_TRUE(WaitForSimTime(sim, "truth", 0, 30000, pid));
  const int64_t t0 = sim.Records("truth").front().sim_ms;
  const double total = kTurnStart + kTurnLength + 1.0;
  ASSERT_TRUE(WaitForSimTime(sim, "truth", t0 + (int64_t)(total * 1000), 600000, pid)) << "daemon too slow";
  sim.StopDaemon(pid);
  ExpectNoSanitizerReport(sim);

  // Calibration accepted and stored with a valid CRC.
  float cal[6];
  ASSERT_TRUE(ReadStoredMagCal(sim, cal)) << "no magnetometer calibration stored";
  printf("stored calibration: offsets %.2f %.2f %.2f  gains %.3f %.3f %.3f (hard iron 30 -22 15)\n",
         cal[0], cal[1], cal[2], cal[3], cal[4], cal[5]);
  EXPECT_NEAR(30.0, cal[0], 2.0);
  EXPECT_NEAR(-22.0, cal[1], 2.0);
  EXPECT_NEAR(15.0, cal[2], 2.0);

  auto truth = TruthByTime(sim);
  std::vector<SimRecord> posture = sim.Records("posture");
  int64_t status3_at = -1;
  for (const SimRecord& p : posture)
    if (p.values.size() >= 4 && p.values[3] == 3) {
      status3_at = p.sim_ms - t0;
      break;
    }
  ASSERT_GE(status3_at, 0) << "accuracy never reached 3";
  printf("accuracy 3 first reported at %.2f s\n", status3_at / 1000.0);
  EXPECT_LT(status3_at / 1000.0, kWaveEnd);

  Stats heading, pitch, roll;
  for (int i = 0; i < 8; i++) {
    double start = kWaveEnd + i * kPoseHold;
    Stats pose_h;
    int last_status = -1;
    for (const SimRecord& p : posture) {
      double t = (p.sim_ms - t0) / 1000.0;
      if (t < start + kPoseHold - 1.0 || t >= start + kPoseHold) continue;
      auto it = truth.find(p.sim_ms);
      if (it == truth.end()) continue;
      const std::vector<int64_t>& v = it->second.values;
      // Device pitch and roll are reported with the handset convention
      // (top down and right side down positive), the negatives of the
      // simulation's angles.
      double eh = AngleDiff(p.values[0], v[0] / 1000.0);
      heading.Add(eh);
      pose_h.Add(eh);
      pitch.Add(AngleDiff(p.values[1], -v[1] / 1000.0));
      roll.Add(AngleDiff(p.values[2], -v[2] / 1000.0));
      last_status = (int)p.values[3];
    }
    printf("pose %d (heading %5.1f pitch %5.1f roll %5.1f): heading error mean %.2f worst %.2f, status %d\n",
           i, kPoses[i].heading, kPoses[i].pitch, kPoses[i].roll, pose_h.Mean(), pose_h.worst, last_status);
    EXPECT_EQ(3, last_status);
  }
  printf("heading error: mean %.2f deg, worst %.2f deg over %d outputs\n", heading.Mean(), heading.worst, heading.n);
  printf("pitch error:   mean %.2f deg, worst %.2f deg\n", pitch.Mean(), pitch.worst);
  printf("roll error:    mean %.2f deg, worst %.2f deg\n", roll.Mean(), roll.worst);
  ASSERT_GT(heading.n, 100);
  EXPECT_LT(heading.Mean(), 2.5);
  EXPECT_LT(heading.worst, 5.0);
  EXPECT_LT(pitch.worst, 2.5);
  EXPECT_LT(roll.worst, 2.5);

  // Virtual gyroscope against the true rate during the constant turn.
  Stats rate_z, cross;
  double sum_z = 0;
  for (const SimRecord& g : sim.Records("gyro")) {
    double t = (g.sim_ms - t0) / 1000.0;
    if (t < kTurnStart + 3.0 || t >= kTurnStart + kTurnLength) continue;
    double z = g.values[2] / 1e6;
    rate_z.Add(z - kTurnRate * kPi / 180.0);
    sum_z += z;
    cross.Add(g.values[0] / 1e6);
    cross.Add(g.values[1] / 1e6);
  }
  ASSERT_GT(rate_z.n, 100);
  double mean_z = sum_z / rate_z.n;
  printf("virtual gyroscope, turn at %.4f rad/s about z: mean %.4f rad/s (error %.2f %%), mean |error| %.4f, worst %.4f; "
         "cross-axis mean |rate| %.4f rad/s\n",
         kTurnRate * kPi / 180.0, mean_z, 100.0 * (mean_z / (kTurnRate * kPi / 180.0) - 1.0), rate_z.Mean(),
         rate_z.worst, cross.Mean());
  EXPECT_NEAR(kTurnRate * kPi / 180.0, mean_z, 0.03);
  EXPECT_LT(rate_z.Mean(), 0.08);

  // A restart reloads the stored calibration: accurate from the start.
  sim.ClearRecords();
  std::string still = kEnvironment;
  still += "still 4 200 15 0\n";
  sim.SetMotion(still);
  pid = StartKorvodWithCali(sim);
  ASSERT_TRUE(WaitForSimTime(sim, "truth", 0, 30000, pid));
  const int64_t r0 = sim.Records("truth").front().sim_ms;
  ASSERT_TRUE(WaitForSimTime(sim, "truth", r0 + 2000, 120000, pid));
  sim.StopDaemon(pid);
  ExpectNoSanitizerReport(sim);
  truth = TruthByTime(sim);
  Stats after;
  int status = -1;
  for (const SimRecord& p : sim.Records("posture")) {
    double t = (p.sim_ms - r0) / 1000.0;
    if (t < 0.5 || t > 2.0) continue;
    auto it = truth.find(p.sim_ms);
    if (it == truth.end()) continue;
    after.Add(AngleDiff(p.values[0], it->second.values[0] / 1000.0));
    status = (int)p.values[3];
  }
  printf("after restart (0.5-2 s): heading error mean %.2f deg, worst %.2f deg, status %d\n", after.Mean(),
         after.worst, status);
  ASSERT_GT(after.n, 10);
  EXPECT_LT(after.worst, 4.0);
  EXPECT_EQ(3, status);
}

TEST(MotionEndToEnd, AccelerometerCalibrationsRecoverTheSensorBias) {
  SimHandset sim;
  const double bias[3] = {0.15, -0.12, 0.2};  // m/s²
  char text[64];
  snprintf(text, sizeof text, "bias %.3f %.3f %.3f\n", bias[0], bias[1], bias[2]);
  sim.sandbox().WriteFile("/sim/gsensor", text);
  StartSim(sim, "noise 0.02 0.1\nstill 600 0 0 0\n",
           "delay=10 mflag=1 oflag=1 period=10 realtime=1 sleep=skip truth=1 service=1");
  pid_t pid = StartKorvodWithCali(sim);
  ASSERT_TRUE(WaitForSimTime(sim, "truth", 0, 30000, pid));
  const int64_t t0 = sim.Records("truth").front().sim_ms;
  ASSERT_TRUE(WaitForSimTime(sim, "truth", t0 + 500, 30000, pid));

  // Expected driver offsets: minus the bias, in mg.
  int expect[3];
  for (int i = 0; i < 3; i++) expect[i] = (int)(-bias[i] * 1000.0 / 9.8017);

  CommandClient client;
  std::string resp;
  for (int attempt = 0; attempt < 20 && resp.empty(); attempt++) {
    client.Send("cal,0,0");
    resp = client.WaitFor("calGetResp,0,", 1000);
  }
  ASSERT_FALSE(resp.empty()) << "no reply to the single-point calibration";
  int sel, x, y, z;
  ASSERT_EQ(4, sscanf(resp.c_str(), "calGetResp,%d,%d,%d,%d", &sel, &x, &y, &z));
  EXPECT_EQ("calResp,0,0,0", client.WaitFor("calResp", 3000));
  printf("type 0 (single point): offsets %d %d %d mg, expected %d %d %d\n", x, y, z, expect[0], expect[1], expect[2]);
  EXPECT_NEAR(expect[0], x, 2);
  EXPECT_NEAR(expect[1], y, 2);
  EXPECT_NEAR(expect[2], z, 2);
  int16_t stored[3];
  ASSERT_TRUE(ReadStoredAccel(sim, stored));
  EXPECT_EQ(x, stored[0]);
  EXPECT_EQ(std::string("3"), sim.sandbox().ReadFile("/sys/bus/platform/drivers/gsensor/accuracy").c_str());
  std::string nvram = sim.sandbox().ReadFile("/data/nvram/APCFG/APRDCL/HWMON_ACC");
  ASSERT_EQ(12u, nvram.size());
  float nv[3];
  memcpy(nv, nvram.data(), 12);
  EXPECT_NEAR(-bias[0], nv[0], 0.02);

  // Clear, then the multi-position run over four still attitudes.
  client.Send("nvmClear,1");
  EXPECT_EQ("nvmClearResp,1,0", client.WaitFor("nvmClearResp", 3000));
  EXPECT_EQ(std::string("2"), sim.sandbox().ReadFile("/sys/bus/platform/drivers/gsensor/accuracy").c_str());
  client.Send("cal,0,1");
  ASSERT_EQ("calResp,0,1,0", client.WaitFor("calResp", 3000));
  // Four new attitudes right after the run started, each held 0.6 s: long
  // enough to settle (0.2 s) and be accepted, too short to be accepted twice
  // (positions must be 0.5 s apart). The stillness test looks at the norm,
  // which a rotation leaves unchanged, so the simulated jumps between
  // attitudes are separated by a short bounce, as a hand would shake them.
  double now = (LatestSimMs(sim, "truth") - t0) / 1000.0;
  char script[320];
  snprintf(script, sizeof script,
           "noise 0.02 0.1\nstill %.2f 0 0 0\nwalk 0.3 4\nstill 0.6 0 90 0\nwalk 0.3 4\nstill 0.6 0 0 90\n"
           "walk 0.3 4\nstill 0.6 0 0 180\nwalk 0.3 4\nstill 600 0 -90 0\n",
           now + 0.05);
  sim.SetMotion(script);
  resp = client.WaitFor("calGetResp,0,", 20000);
  ASSERT_FALSE(resp.empty()) << "multi-position run never finished";
  ASSERT_EQ(4, sscanf(resp.c_str(), "calGetResp,%d,%d,%d,%d", &sel, &x, &y, &z));
  printf("type 1 (four positions): offsets %d %d %d mg, expected %d %d %d\n", x, y, z, expect[0], expect[1],
         expect[2]);
  EXPECT_NEAR(expect[0], x, 3);
  EXPECT_NEAR(expect[1], y, 3);
  EXPECT_NEAR(expect[2], z, 3);
  sim.StopDaemon(pid);
  ExpectNoSanitizerReport(sim);
}
