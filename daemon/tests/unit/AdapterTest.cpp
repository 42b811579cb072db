/*
 * Drives the daemon's adapter callbacks directly: Tavi_LibMuiHandler receives orientation, gyro
 * and step events, and Tavi_LibCalHandler receives calibration events and requests. The Output_*
 * functions turn the buffered results into records in the simulated handset. Orientation results
 * from one call are buffered up to three, and Output_Posture picks one of them and averages the
 * heading with the previous output. Magnetometer samples are averaged over up to seventeen
 * entries, and that average restarts when a new calibration arrives. The last tests count accepted
 * calibrations from the trace log and check library open and close order.
 */
#include <gtest/gtest.h>
#include <math.h>

#include "Daemon.h"
#include "InProcessHandset.h"
#include "LogCapture.h"
#include "MotionLib.h"

namespace {

// Fixture holding a log capture and an in-process handset for each test.
class AdapterTest : public ::testing::Test {
 protected:
  // The log capture is set up before the handset, since members are constructed in declaration
  // order.
  AdapterTest() : cap_(PrivateLogPath("adapter")) {}

  // Feeds one orientation result, with angles in radians, and requires that the handler accept it.
  void Orientation(float heading, float pitch, float roll, uint64_t ts) {
    MotionVectorEvent e{};
    e.v[0] = heading;
    e.v[1] = pitch;
    e.v[2] = roll;
    e.timestamp = ts;
    ASSERT_EQ(0, Tavi_LibMuiHandler(kSensorOrientation, kMuiEvtOrientation, &e));
  }
  // Values of the newest record of `kind`, or an empty vector when none was written, so a
  // comparison fails instead of reading past the end.
  std::vector<int64_t> LastRecord(const std::string& kind) {
    auto r = handset_.sim().Records(kind);
    return r.empty() ? std::vector<int64_t>() : r.back().values;
  }
  // Degrees to radians; tests add 0.5° to angles so that truncation back to whole degrees is
  // visible.
  static float Deg(double d) { return static_cast<float>(d * M_PI / 180.0); }

  LogCapture cap_;
  InProcessHandset handset_;
};

// Selection goes by timestamp, not by arrival: ts 100 beats the later-fed ts 90, and 45.5°
// truncates to 45.
TEST_F(AdapterTest, PostureUsesTheNewestResultOfACall) {
  Output_ClearOrientations();
  Orientation(Deg(45.5), 0, 0, 100);
  Orientation(Deg(90), 0, 0, 90);
  Output_Posture();
  EXPECT_EQ((std::vector<int64_t>{45, 0, 0, 0}), LastRecord("posture"));
}

// On a tie, the entry buffered first is kept, so 20.5° gives 20 and not 70.
TEST_F(AdapterTest, EqualTimestampsKeepTheEarlierResult) {
  Output_ClearOrientations();
  Orientation(Deg(20.5), 0, 0, 5);
  Orientation(Deg(70.5), 0, 0, 5);
  Output_Posture();
  EXPECT_EQ(20, LastRecord("posture")[0]);
}

// Roll 0.25 rad is 14.3°, which truncates to 14.
TEST_F(AdapterTest, NegativeHeadingTruncatesThenWraps) {
  Output_ClearOrientations();
  Orientation(-0.5f, -0.5f, 0.25f, 1);
  Output_Posture();
  // -28.65° truncates to -28, then +360; pitch keeps its sign.
  EXPECT_EQ((std::vector<int64_t>{332, -28, 14, 0}), LastRecord("posture"));
}

// 349.5° and 10.5° average to 0 on the circle, whereas a plain mean would give 180.
TEST_F(AdapterTest, HeadingIsACircularMeanOfTwoOutputs) {
  Output_ClearOrientations();
  Orientation(Deg(349.5), 0, 0, 1);
  Output_Posture();
  Output_ClearOrientations();
  Orientation(Deg(10.5), 0, 0, 2);
  Output_Posture();
  EXPECT_EQ(0, LastRecord("posture")[0]);
  // The ring holds two: a third output averages 10.5° and 30.5°.
  Output_ClearOrientations();
  Orientation(Deg(30.5), 0, 0, 3);
  Output_Posture();
  EXPECT_EQ(20, LastRecord("posture")[0]);
}

// With nothing buffered, Output_Posture writes no record at all rather than zeros.
TEST_F(AdapterTest, NoOrientationNoPostureWrite) {
  Output_ClearOrientations();
  Output_Posture();
  EXPECT_TRUE(handset_.sim().Records("posture").empty());
}

// Timestamps 10 to 13 are fed; only three fit in the buffer, so ts 13 (30.5°) is refused and
// logged.
TEST_F(AdapterTest, FourthResultInOneCallIsDroppedWithAWarning) {
  Output_ClearOrientations();
  for (int i = 0; i < 4; ++i) Orientation(Deg(10 * i + 0.5), 0, 0, 10 + i);
  EXPECT_EQ(3, Output_OrientationCount());
  EXPECT_EQ((std::vector<std::string>{"WARN: buffers are all used.\n"}), cap_.Texts("[Tavi][Daemon]", 6));
  Output_Posture();
  EXPECT_EQ(20, LastRecord("posture")[0]);  // newest kept entry (ts 12)
}

// A value at or above the last reported one is reported immediately; a lower value is reported
// only on the 17th output below the reported value, and a 3 in between does not reset that count.
TEST_F(AdapterTest, AccuracyReportRule) {
  Output_ReportAccuracy(3);
  EXPECT_EQ(3, Output_LastReportedAccuracy());  // good status at once
  for (int i = 0; i < 16; ++i) Output_ReportAccuracy(1);
  EXPECT_EQ(3, Output_LastReportedAccuracy());
  Output_ReportAccuracy(3);  // back to the reported value: drops keep counting
  EXPECT_EQ(3, Output_LastReportedAccuracy());
  Output_ReportAccuracy(0);  // 17th output showing something other than 3
  EXPECT_EQ(0, Output_LastReportedAccuracy());
  // 2 is above the reported 0, so it is reported without waiting.
  Output_ReportAccuracy(2);
  EXPECT_EQ(2, Output_LastReportedAccuracy());
  Output_ReportAccuracy(3);
  EXPECT_EQ(3, Output_LastReportedAccuracy());
}

// Rates are scaled by 1,000,000: 0.5 gives 500000, −1.25 gives −1250000, and 0.0000015 gives 1.
TEST_F(AdapterTest, VirtualGyroRatesAreWrittenInMicroRadians) {
  MotionVectorEvent e{};
  e.v[0] = 0.5f;
  e.v[1] = -1.25f;
  e.v[2] = 0.0000015f;
  EXPECT_EQ(0, Tavi_LibMuiHandler(kSensorVirtualGyro, kMuiEvtVirtualGyro, &e));
  EXPECT_EQ((std::vector<int64_t>{500000, -1250000, 1, 0}), LastRecord("gyro"));
  // Only kMuiEvtVirtualGyro writes a gyro record, so the count stays at one.
  EXPECT_EQ(0, Tavi_LibMuiHandler(kSensorVirtualGyro, 7, &e));  // other events: nothing
  EXPECT_EQ(1u, handset_.sim().Records("gyro").size());
}

// Each handler returns 0 for sensors it serves and 1 for the others, whatever the event code.
TEST_F(AdapterTest, HandlerAnswersBySensor) {
  int dummy[2] = {0, 0};
  EXPECT_EQ(0, Tavi_LibMuiHandler(kSensorAccel, kMuiEvtStep, dummy));
  EXPECT_EQ(0, Tavi_LibMuiHandler(kSensorMag, 0, nullptr));
  EXPECT_EQ(1, Tavi_LibMuiHandler(1, 0, nullptr));
  EXPECT_EQ(1, Tavi_LibMuiHandler(kSensorGyroSlot, 0, nullptr));
  EXPECT_EQ(1, Tavi_LibMuiHandler(6, 0, nullptr));
  EXPECT_EQ(0, Tavi_LibCalHandler(kSensorOrientation, 0, nullptr));
  EXPECT_EQ(1, Tavi_LibCalHandler(1, 0, nullptr));
  EXPECT_EQ(1, Tavi_LibCalHandler(kSensorVirtualGyro, 0, nullptr));
  AccelOffsetRecord rec = {5, 6, 7};
  // An accelerometer offset request overwrites the caller's record; here it comes back zeroed.
  EXPECT_EQ(0, Tavi_LibCalHandler(kSensorAccel, kCalEvtAccelOffsetReq, &rec));
  EXPECT_EQ(0, rec.x);
  EXPECT_EQ(0, rec.z);
}

TEST_F(AdapterTest, CalibratedMagnetometerIsASeventeenSampleAverage) {
  MotionSample accel{};
  accel.acc.x = 1.9f;
  accel.acc.y = -0.5f;
  accel.acc.z = 9.8f;
  MotionSample mag{};
  for (int i = 0; i < 20; ++i) {
    mag.mag.x = 12.5f;
    mag.mag.y = -30.25f;
    mag.mag.z = 40.75f;
    Output_CalibratedData(&mag, &accel);
  }
  EXPECT_FLOAT_EQ(12.5f, mag.mag.x);  // the record now holds the average
  EXPECT_FLOAT_EQ(-30.25f, mag.mag.y);
  EXPECT_EQ((std::vector<int64_t>{12, -30, 40, 1, 0, 9, 0}), LastRecord("calidata"));

  // Alternating inputs: 17 entries, 9 of one and 8 of the other.
  for (int i = 0; i < 17; ++i) {
    // Starts with 0 at i = 0, so the 17 entries hold nine zeros and eight 17s: 8 × 17 / 17 = 8.
    mag.mag.x = (i % 2 == 0) ? 0.0f : 17.0f;
    mag.mag.y = mag.mag.z = 0;
    Output_CalibratedData(&mag, &accel);
  }
  EXPECT_FLOAT_EQ(8.0f, mag.mag.x);
}

// A calibration that differs from the cached one empties the averaging window; an identical one
// leaves it as it is.
TEST_F(AdapterTest, NewMagCalibrationRestartsTheAverages) {
  MotionSample accel{};
  MotionSample mag{};
  for (int i = 0; i < 5; ++i) {
    mag.mag.x = 10;
    Output_CalibratedData(&mag, &accel);
  }
  MagCalData cal = {{1, 2, 3}, {1, 1, 1}};
  EXPECT_EQ(0, Tavi_LibCalHandler(kSensorMag, kCalEvtMagDone, &cal));
  mag.mag.x = 50;
  Output_CalibratedData(&mag, &accel);
  EXPECT_FLOAT_EQ(50.0f, mag.mag.x);  // average of one sample

  MagCalData cached{};
  // Event 3 copies the cached calibration out to the caller.
  EXPECT_EQ(0, Tavi_LibCalHandler(kSensorMag, 3, &cached));
  EXPECT_FLOAT_EQ(3, cached.offset[2]);

  // The same calibration again changes nothing (no restart).
  Daemon_SetDebugFlags(DAEMON_DEBUG_TRACE);
  // Same values as the cache, so the trace reports them unchanged and the window keeps the earlier
  // 50.
  EXPECT_EQ(0, Tavi_LibCalHandler(kSensorMag, 1, &cal));
  Daemon_SetDebugFlags(0);
  EXPECT_TRUE(cap_.Contains("[Tavi][Daemon]", "[_LibCalHandleMagEvent] Cali data unchanged...\n"));
  mag.mag.x = 0;
  Output_CalibratedData(&mag, &accel);
  // The window now holds 50 and 0, giving 25.
  EXPECT_FLOAT_EQ(25.0f, mag.mag.x);
}

// Each open of the libraries clears the cached calibration, and a repeated open closes each half
// just before reopening it.
TEST_F(AdapterTest, InitLibOpensBothHalvesAndClearsTheCache) {
  MagCalData cal = {{1, 2, 3}, {1, 1, 1}};
  Tavi_LibCalHandler(kSensorMag, kCalEvtMagDone, &cal);
  Daemon_SetDebugFlags(DAEMON_DEBUG_TRACE);
  _InitLib();
  _InitLib();  // re-open: closes first
  Daemon_SetDebugFlags(0);
  EXPECT_TRUE(LibMui_IsOpen());
  EXPECT_TRUE(LibCal_IsOpen());
  MagCalData cached = cal;
  Tavi_LibCalHandler(kSensorMag, 3, &cached);
  EXPECT_EQ(0.0f, cached.offset[0]);
  EXPECT_EQ(0.0f, cached.gain[2]);
  std::vector<std::string> want = {"[_InitLib]\n", "[_InitLib] open MUI LIB...\n", "[_InitLib] open CAL LIB...\n",
                                   "[_InitLib]\n", "[_InitLib] close MUI LIB...\n", "[_InitLib] open MUI LIB...\n",
                                   "[_InitLib] close CAL LIB...\n", "[_InitLib] open CAL LIB...\n"};
  std::vector<std::string> got;
  for (const std::string& t : cap_.Texts("[Tavi][Daemon]", 3)) {
    if (t.rfind("[_InitLib]", 0) == 0) got.push_back(t);
  }
  EXPECT_EQ(want, got);
  // 6 from CAL's open (MUI opened the shared store first) is no error.
  EXPECT_TRUE(cap_.Texts("[Tavi][Daemon]", 6).empty());
  _CloseLib();
  EXPECT_FALSE(LibMui_IsOpen());
  EXPECT_FALSE(LibCal_IsOpen());
}

}  // namespace

namespace {

// Each accepted magnetometer calibration is reported to the daemon with a
// changed value; the count of those reports is the count of accepted fits.
size_t AcceptedFits(LogCapture& cap) {
  // Counts both the done reports and the "unchanged" traces; each unchanged calibration also
  // produced a done report, so the difference is the number of calibrations that were accepted.
  size_t done = 0, unchanged = 0;
  for (const std::string& t : cap.Texts("[Tavi][Daemon]", 3)) {
    done += t == "[_LibCalHandleMagEvent] REP: TAVI_LIB_CAL_DONE\n" ? 1 : 0;
    unchanged += t == "[_LibCalHandleMagEvent] Cali data unchanged...\n" ? 1 : 0;
  }
  return done - unchanged;
}

// Without a gyroscope device nothing ever reports the gyroscope path idle;
// the compass must not freeze at its first fit but keep improving it.
TEST(CompassWithoutGyroscope, AcceptsLaterFits) {
  // Checks that the compass keeps accepting calibrations when no gyroscope device is present.
  LogCapture cap(PrivateLogPath("nogyro"));
  InProcessHandset handset;
  // The gyroscope device is removed and any descriptor already held is closed, so the daemon
  // starts without one, as Daemon_GyroFd() == -1 confirms.
  handset.sim().RemoveDevice(GYROSCOPE_DEVICE);
  _CloseDevice();
  handset.sim().SetMotion("hardiron 25 -15 10\nsoftiron 1.07 0.93 1.0\nnoise 0.02 0.3\nseed 3\nfigure8 8\nfigure8 8\n"
                          "figure8 8\n");
  handset.sim().SetControl("mflag=1 oflag=1 debug=1");
  ASSERT_EQ(0, Daemon_Start());
  ASSERT_EQ(-1, Daemon_GyroFd());
  for (int i = 0; i < 2400; ++i) Daemon_RunCycle();
  // Three figure-eight passes over 2400 cycles must give at least two accepted fits, that is, at
  // least one more after the first.
  EXPECT_GE(AcceptedFits(cap), 2u);
  Daemon_Terminate();
}

}  // namespace
