/*
 * Drives the public library entry points inside a handset sandbox, covering open and close
 * pairing, argument checks, parameters, motion level, output rates and log thresholds. Callbacks
 * land in g_cal_events and g_mui_events, which each test reads afterwards. The fixture clears both
 * logs and closes both libraries before each test, so every test starts from closed libraries with
 * empty logs.
 */
#include <gtest/gtest.h>

#include "HandsetSandbox.h"
#include "LibLog.h"
#include "LogCapture.h"
#include "MotionLib.h"
#include "ParamTable.h"
#include "RecordingCallbacks.h"
#include "LibBackend.h"

namespace {

// Tests that open MUI with this configuration expect kLibOk, and changing only tilt.historyFactor
// makes the open fail.
MuiConfig DaemonMuiConfig() {
  MuiConfig c{};
  c.unused0 = 50;
  c.unused1 = 0.0762f;
  c.unused2 = 3;
  c.accelWord = 3;
  c.tilt = {1, 5, 1, 1.2f, 0.4f, 0.7f, -0.3f};
  c.magWord = 3;
  return c;
}

class LibEntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sandbox_.EnterInProcess();
    LibMui_Close();
    LibCal_Close();
    g_cal_events.clear();
    g_mui_events.clear();
  }
  void TearDown() override {
    LibMui_Close();
    LibCal_Close();
    StoreFile_ForceClose();
  }
  HandsetSandbox sandbox_;
};

// First in this file: no test before it has changed a parameter. The table
// korvoctl and the command service show must be the library's own.
TEST_F(LibEntriesTest, ParameterTableHoldsTheLibrarysDefaults) {
  // For every id, the getter must return the declared default, the table must be indexed by id,
  // and the default must lie within that id's own range.
  for (int id = 0; id < kMotionParamCount; id++) {
    float v = -1;
    ASSERT_EQ(kLibOk, LibCal_GetParam(id, &v)) << id;
    EXPECT_EQ(kMotionParams[id].id, id);
    EXPECT_EQ(kMotionParams[id].default_value, v) << "parameter " << id;
    EXPECT_TRUE(MotionParam_InRange(id, v)) << "parameter " << id;
  }
}

TEST_F(LibEntriesTest, MuiThenCalShareTheStore) {
  MuiConfig mui = DaemonMuiConfig();
  CalConfig cal = {3, 3};
  EXPECT_EQ(kLibOk, LibMui_Open(&mui));
  // CAL still counts as open after this refusal, because MUI has already opened the shared store.
  EXPECT_EQ(kLibAlreadyOpen, LibCal_Open(&cal));
  EXPECT_TRUE(LibMui_IsOpen());
  EXPECT_TRUE(LibCal_IsOpen());
  EXPECT_EQ(kLibAlreadyOpen, LibMui_Open(&mui));
  EXPECT_EQ(kLibAlreadyOpen, LibCal_Open(&cal));
  EXPECT_EQ(kLibOk, LibMui_Close());
  EXPECT_EQ(kLibNotOpen, LibMui_Close());
  EXPECT_FALSE(LibMui_IsOpen());
  // MUI's close closed the shared store already.
  EXPECT_EQ(kLibNotOpen, LibCal_Close());
  EXPECT_FALSE(LibCal_IsOpen());
}

TEST_F(LibEntriesTest, ProcessEntriesCheckOpenThenPointerThenSensor) {
  MotionSample s{};
  s.timestamp = 1000;
  // With no library open, every entry fails with kLibFail, whatever the pointer or sensor.
  EXPECT_EQ(kLibFail, LibCal_ProcessData(kSensorMag, &s, 1));
  EXPECT_EQ(kLibFail, LibMui_ProcessData(kSensorAccel, nullptr, 1));
  EXPECT_EQ(kLibFail, LibCal_StartCalibration(kSensorMag, 3));

  MuiConfig mui = DaemonMuiConfig();
  CalConfig cal = {3, 3};
  LibMui_Open(&mui);
  LibCal_Open(&cal);
  EXPECT_EQ(kLibBadSensor, LibCal_ProcessData(1, &s, 1));
  // Sensor 1 with null samples gives kLibNullSamples rather than kLibBadSensor, so the pointer is
  // checked before the sensor.
  EXPECT_EQ(kLibNullSamples, LibCal_ProcessData(1, nullptr, 1));
  EXPECT_EQ(kLibNullSamples, LibMui_ProcessData(kSensorAccel, nullptr, 1));
  // MUI processing accepts the gyro slot, while calibration start refuses it.
  EXPECT_EQ(kLibOk, LibMui_ProcessData(kSensorGyroSlot, &s, 1));
  EXPECT_EQ(kLibBadSensor, LibMui_ProcessData(kSensorOrientation, &s, 1));
  EXPECT_EQ(kLibBadSensor, LibCal_StartCalibration(kSensorGyroSlot, 0));
}

TEST_F(LibEntriesTest, BadTiltConfigurationKeepsMuiClosed) {
  MuiConfig mui = DaemonMuiConfig();
  mui.tilt.historyFactor = 2.0f;  // allowed 0.6..1.5
  EXPECT_EQ(kLibBadTiltConfig, LibMui_Open(&mui));
  EXPECT_FALSE(LibMui_IsOpen());
  MotionSample s{};
  EXPECT_EQ(kLibFail, LibMui_ProcessData(kSensorAccel, &s, 1));
}

TEST_F(LibEntriesTest, ParameterTables) {
  float v = -1;
  // Valid ids stop at 32, so 33 and -1 are refused.
  EXPECT_EQ(kLibFail, LibCal_SetParam(33, 1.0f));
  EXPECT_EQ(kLibFail, LibCal_SetParam(-1, 1.0f));
  EXPECT_EQ(kLibFail, LibCal_GetParam(33, &v));
  ASSERT_EQ(kLibOk, LibCal_GetParam(26, &v));
  EXPECT_EQ(0.02f, v);
  ASSERT_EQ(kLibOk, LibCal_GetParam(4, &v));
  EXPECT_FLOAT_EQ(23.233608f, v);
  ASSERT_EQ(kLibOk, LibCal_SetParam(5, 0.25f));
  ASSERT_EQ(kLibOk, LibCal_GetParam(5, &v));
  EXPECT_FLOAT_EQ(0.25f, v);
  // Opening CAL resets the magnetometer table.
  CalConfig cal = {3, 3};
  LibCal_Open(&cal);
  ASSERT_EQ(kLibOk, LibCal_GetParam(5, &v));
  EXPECT_FLOAT_EQ(0.1f, v);
}

TEST_F(LibEntriesTest, MagStatusOnlyForTheMagnetometerOfAnOpenLibrary) {
  // Status comes back 0 both for the magnetometer of a closed library and for the accelerometer of
  // an open one.
  EXPECT_EQ(0, LibCal_GetMagStatus(kSensorMag));
  CalConfig cal = {3, 3};
  LibCal_Open(&cal);
  EXPECT_EQ(0, LibCal_GetMagStatus(kSensorAccel));
}

TEST_F(LibEntriesTest, MotionLevelFollowsTheStillnessFilter) {
  CalConfig cal = {3, 3};
  LibCal_Open(&cal);
  MotionSample s{};
  s.acc.z = 9.8017f;
  // Starting from zero, one sample gives 0.3 × 9.8017 ≈ 2.9405, and the repeated sample gives 0.8
  // × 2.9405 ≈ 2.3524.
  ASSERT_EQ(kLibOk, LibCal_UpdateMotionLevel(&s, 1));
  EXPECT_NEAR(0.3 * 9.8017, LibCal_MotionLevel(), 1e-5);
  ASSERT_EQ(kLibOk, LibCal_UpdateMotionLevel(&s, 1));  // no change: decays by 0.8
  EXPECT_NEAR(0.8 * 0.3 * 9.8017, LibCal_MotionLevel(), 1e-5);
  // Re-opening starts from zero.
  LibCal_Close();
  LibCal_Open(&cal);
  EXPECT_EQ(0.0, LibCal_MotionLevel());
}

TEST_F(LibEntriesTest, SamplesReachOrientationAt32HzAndGyroAt64Hz) {
  MuiConfig mui = DaemonMuiConfig();
  ASSERT_EQ(kLibOk, LibMui_Open(&mui));
  const uint64_t t0 = 5000000;
  // 101 samples per sensor, 10 ms apart, span exactly 1000 ms from t0, and the x acceleration
  // varies slightly between them.
  for (int i = 0; i <= 100; ++i) {  // one second at 100 Hz
    MotionSample a{}, m{};
    a.acc.z = 9.8017f;
    a.acc.x = 0.01f * (i % 3);
    m.mag.y = 22.5f;
    m.mag.z = -39.0f;
    a.timestamp = m.timestamp = t0 + 10u * i;
    ASSERT_EQ(kLibOk, LibMui_ProcessData(kSensorAccel, &a, 1));
    ASSERT_EQ(kLibOk, LibMui_ProcessData(kSensorMag, &m, 1));
  }
  std::vector<uint64_t> orient, gyro;
  for (const RecordedEvent& e : g_mui_events) {
    if (e.sensor == kSensorOrientation && e.event == kMuiEvtOrientation) orient.push_back(e.timestamp);
    if (e.sensor == kSensorVirtualGyro && e.event == kMuiEvtVirtualGyro) gyro.push_back(e.timestamp);
  }
  // Grid points strictly before the last input: 32 at 32 Hz, 64 at 64 Hz.
  ASSERT_EQ(32u, orient.size());
  ASSERT_EQ(64u, gyro.size());
  // Orientation grid points fall at t0 + k × 31.25 ms for k = 0..31, and gyro points at k × 15.625
  // ms for k = 0..63, so the last gyro point is 984.375 ms, truncated to 984.
  EXPECT_EQ(t0, orient.front());
  EXPECT_EQ(t0 + 968u, orient.back());  // 31/32 s, truncated to ms
  EXPECT_EQ(t0 + 984u, gyro.back());    // 63/64 s
}

TEST(LibLogTest, ThresholdsPerModule) {
  LogCapture cap(PrivateLogPath("liblog"));
  // At the default threshold 0, a level 0 message is shown and a level 2 message is not.
  LibLog(2, kLogModMagCal, "quiet %d", 1);
  LibLog(0, kLogModMagCal, "shown %d", 2);
  LibLog_SetThreshold(kLogModMagCal, 2);
  LibLog(2, kLogModMagCal, "now shown %d", 3);
  LibLog(3, kLogModMagCal, "still quiet");
  // The invalid level 7 and module 42 are both treated as 0, so this message is shown.
  LibLog(7, 42, "bad level and module count as 0");
  // Restores the default threshold so later tests log as before.
  LibLog_SetThreshold(kLogModMagCal, 0);
  EXPECT_EQ((std::vector<std::string>{"shown 2", "now shown 3", "bad level and module count as 0"}),
            cap.Texts("TaviDbg", 3));
}

}  // namespace
