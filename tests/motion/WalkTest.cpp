// The pedometer on a simulated walk: accelerometer samples from the
// simulated drivers (in process) through the MUI library's gesture path.

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "MotionLib.h"
#include "SimHandset.h"

namespace {

// g_steps counts every step record the handler receives, whenever it arrives; g_step_times keeps
// each one's wall-clock arrival in milliseconds, so the test can split the steps into those inside
// the walk and those outside it.
int g_steps = 0;
std::vector<uint64_t> g_step_times;

// The driver answers the ioctl with text holding three hex words. Each word is read as a signed
// 32-bit value and divided by 1000, so "fffffc18" becomes -1000 and then -1.0. It returns false
// only when the ioctl itself fails; any component the text lacks stays 0.
bool ReadVector(int fd, unsigned long req, float out[3]) {
  char text[64];
  memset(text, 0, sizeof text);
  if (ioctl(fd, req, text) < 0) return false;
  unsigned int raw[3] = {0, 0, 0};
  sscanf(text, "%x %x %x", &raw[0], &raw[1], &raw[2]);
  for (int i = 0; i < 3; i++) out[i] = (float)(int32_t)raw[i] / 1000.0f;
  return true;
}

}  // namespace

int Tavi_LibCalHandler(int, int, void*) { return 0; }

// Only records for sensor 0 and event 6 whose first int32 is 1 count as a step. Each of them bumps
// g_steps and stores one arrival time in milliseconds.
int Tavi_LibMuiHandler(int sensor, int event, void* data) {
  if (sensor == 0 && event == 6 && data != nullptr) {
    int32_t rec[2];
    memcpy(rec, data, sizeof rec);
    if (rec[0] == 1) {
      g_steps++;
      timeval tv;
      gettimeofday(&tv, nullptr);
      g_step_times.push_back((uint64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000);
    }
  }
  return 0;
}

TEST(Pedometer, WalkProducesStepsAtTheWalkingCadence) {
  SimHandset sim;
  const double cadence = 1.8, walk_s = 10.0;
  char script[128];
  // The script runs 1 s still, then walk_s seconds of walking at cadence steps per second, then 2
  // s still; the cycle count below follows the same timeline.
  snprintf(script, sizeof script, "noise 0.03 0.2\nstill 1 0 0 0\nwalk %.1f %.1f\nstill 2\n", walk_s, cadence);
  sim.SetMotion(script);
  sim.SetControl("period=10");
  sim.sandbox().EnterInProcess();

  MuiConfig cfg;
  memset(&cfg, 0, sizeof cfg);
  cfg.tilt = {1, 5, 1, 1.2f, 0.4f, 0.7f, -0.3f};
  ASSERT_EQ(0, LibMui_Open(&cfg));
  int mag = open("/dev/msensor", O_RDWR);
  int acc = open("/dev/gsensor", O_RDWR);
  ASSERT_GE(mag, 0);
  ASSERT_GE(acc, 0);

  uint64_t first = 0;
  // One read per 10 ms period gives 100 cycles per simulated second: (1 + 10 + 2) * 100 = 1300
  // samples, enough to play the whole script.
  const int cycles = (int)((1.0 + walk_s + 2.0) * 100);
  for (int i = 0; i < cycles; i++) {
    float m[3], a[3];
    ASSERT_TRUE(ReadVector(mag, 0x80048303ul, m));  // advances the simulated clock by 10 ms
    ASSERT_TRUE(ReadVector(acc, 0x80048503ul, a));
    timeval tv;
    gettimeofday(&tv, nullptr);
    MotionSample s;
    memset(&s, 0, sizeof s);
    s.acc.x = a[0];
    s.acc.y = a[1];
    s.acc.z = a[2];
    s.timestamp = (uint64_t)tv.tv_sec * 1000 + tv.tv_usec / 1000;
    // The first sample's time is the origin that step times are measured against below.
    if (i == 0) first = s.timestamp;
    LibMui_ProcessData(0, &s, 1);
  }
  close(mag);
  close(acc);
  LibMui_Close();

  int in_walk = 0;
  for (uint64_t t : g_step_times) {
    double rel = (t - first) / 1000.0;
    // A step counts as in the walk from the end of the still second up to 0.3 s after the walk
    // ends, so a step reported just after the last stride still counts.
    if (rel >= 1.0 && rel < 1.0 + walk_s + 0.3) in_walk++;
  }
  double measured = in_walk / walk_s;
  printf("walk at %.2f steps/s: %d steps in %.0f s (%.2f steps/s); %d outside the walk\n", cadence, in_walk, walk_s,
         measured, g_steps - in_walk);
  // At 1.8 steps/s for 10 s, 18 steps are expected, give or take one. The next check requires that
  // no step arrived in the still periods.
  EXPECT_NEAR(cadence * walk_s, in_walk, 1.0);
  EXPECT_EQ(g_steps, in_walk);
}
