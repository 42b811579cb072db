/*
 * Tests the resampler. Srm_Init sets an output rate and a mode, and each Srm_Process call takes
 * one input sample and writes the output grid points that the span back to the previous input now
 * covers, up to a cap. The cases cover interpolation on an exact grid, a capped output that
 * carries over to the next input, a restart after a 2.5 s gap, equal timestamps, the predicting
 * mode on a ramp, and death on bad init arguments.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "LibLog.h"
#include "LogCapture.h"
#include "MotionTypes.h"
#include "Srm.h"

namespace {

// Inputs are given in milliseconds and stored in seconds, so In(50, 50) is t = 0.05 with x = 50.
ResampledSample In(double t_ms, float x, float y = 0, float z = 0) { return {t_ms * 0.001, x, y, z}; }

TEST(Srm, InterpolatingStreamOnExactGrid) {
  SrmState s;
  Srm_Init(&s, 32, kSrmInterpolate);
  ResampledSample out[100];
  ResampledSample a = In(0, 0), b = In(50, 50), c = In(100, 100);
  EXPECT_EQ(0, Srm_Process(&s, &a, out, 100));

  // At 32 Hz the grid step is 1/32 = 0.03125 s, so the span from 0 to 0.05 holds grid points 0 and
  // 0.03125; x at 0.03125 is 50 * 0.03125 / 0.05 = 31.25.
  ASSERT_EQ(2, Srm_Process(&s, &b, out, 100));
  EXPECT_DOUBLE_EQ(0.0, out[0].t);
  EXPECT_DOUBLE_EQ(0.03125, out[1].t);
  EXPECT_FLOAT_EQ(0.0f, out[0].x);      // the previous input at its own time
  EXPECT_FLOAT_EQ(31.25f, out[1].x);    // linear in between

  ASSERT_EQ(2, Srm_Process(&s, &c, out, 100));
  EXPECT_DOUBLE_EQ(0.0625, out[0].t);
  EXPECT_DOUBLE_EQ(0.09375, out[1].t);
  EXPECT_FLOAT_EQ(62.5f, out[0].x);
  EXPECT_FLOAT_EQ(93.75f, out[1].x);
}

TEST(Srm, OutputCountIsCappedAndResumes) {
  SrmState s;
  Srm_Init(&s, 64, kSrmInterpolate);
  ResampledSample out[4];
  ResampledSample a = In(0, 0), b = In(1000, 1);
  Srm_Process(&s, &a, out, 4);
  // One second at 64 Hz spans 64 grid points, but only four fit, so the last one written is at
  // 3/64.
  EXPECT_EQ(4, Srm_Process(&s, &b, out, 4));
  EXPECT_DOUBLE_EQ(3.0 / 64, out[3].t);
  // The remaining grid points come with the next input.
  ResampledSample c = In(1010, 1);
  EXPECT_EQ(4, Srm_Process(&s, &c, out, 4));
  EXPECT_DOUBLE_EQ(4.0 / 64, out[0].t);
}

TEST(Srm, GapAboveTwoSecondsRestartsTheStream) {
  LogCapture cap(PrivateLogPath("srm_gap"));
  LibLog_SetThreshold(kLogModSrm, 2);
  SrmState s;
  Srm_Init(&s, 32, kSrmInterpolate);
  ResampledSample out[100];
  ResampledSample a = In(0, 1), b = In(2500, 2), c = In(2600, 3);
  Srm_Process(&s, &a, out, 100);
  EXPECT_EQ(0, Srm_Process(&s, &b, out, 100));
  LibLog_SetThreshold(kLogModSrm, 0);
  EXPECT_TRUE(cap.Contains("TaviDbg", "SRM Timeout exceeded, resetting SRM, dt: 2.500000"));
  // The stream starts over at the input after the gap.
  ASSERT_EQ(4, Srm_Process(&s, &c, out, 100));
  EXPECT_DOUBLE_EQ(2.5, out[0].t);
  EXPECT_FLOAT_EQ(2.0f, out[0].x);
}

TEST(Srm, EqualTimestampsGiveNothing) {
  SrmState s;
  Srm_Init(&s, 32, kSrmInterpolate);
  ResampledSample out[100];
  ResampledSample a = In(10, 1), b = In(10, 2);
  Srm_Process(&s, &a, out, 100);
  EXPECT_EQ(0, Srm_Process(&s, &b, out, 100));
}

TEST(Srm, PredictorTracksALinearRamp) {
  SrmState s;
  Srm_Init(&s, 32, kSrmPredict);
  ResampledSample out[100];
  int total = 0;
  ResampledSample last{};
  for (int i = 1; i <= 100; ++i) {  // a first input at t = 0 would divide by dt = 0
    ResampledSample in = In(i * 10.0, static_cast<float>(i * 10.0 * 0.001 * 4.0));  // 4 units/s
    int n = Srm_Process(&s, &in, out, 100);
    if (n > 0) last = out[n - 1];
    total += n;
  }
  EXPECT_EQ(32, total);  // 0.99 s of a 32 Hz grid
  EXPECT_NEAR(4.0, s.slope[0], 0.05);
  EXPECT_NEAR(4.0 * last.t, last.x, 0.05);
}

TEST(SrmDeathTest, BadModeStopsWithStemAndLine) {
  setenv("PLATFORM_LOG_STDERR", "1", 1);  // the message reaches stderr
  SrmState s;
  EXPECT_DEATH(Srm_Init(&s, 32, 2), "smpl_resample:84");
  EXPECT_DEATH(Srm_Init(nullptr, 32, 0), "smpl_resample:83");
}

}  // namespace
