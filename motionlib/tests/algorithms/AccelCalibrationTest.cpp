// Accelerometer calibration runs: flat and multi-position results, the
// layout mapping, the offset request and the daemon's verdict.

#include <math.h>

#include <gtest/gtest.h>

#include "AccelCalibration.h"
#include "AccelLayout.h"
#include "CalNvm.h"
#include "HandsetSandbox.h"
#include "MotionLib.h"
#include "RecordingHandlers.h"

namespace {

// Reference gravity in m/s²; offsets in the expectations are derived against it, for example
// (9.8017 − 9.9)/9.8017 × 1000 ≈ −10 mg.
const float kG = 9.8017f;

MotionSample Acc(float x, float y, float z, uint64_t t) {
  MotionSample s;
  memset(&s, 0, sizeof(s));
  s.acc.x = x;
  s.acc.y = y;
  s.acc.z = z;
  s.timestamp = t;
  return s;
}

// Gives the last recorded calibration event selected by (0, 2) as an offset record, or a zero
// record with a failed expectation when none exists.
AccelOffsetRecord Done() {
  const RecordedEvent* e = g_rec.Last(g_rec.cal, 0, 2);
  EXPECT_NE(nullptr, e);
  return e ? e->As<AccelOffsetRecord>() : AccelOffsetRecord{0, 0, 0};
}

class AccelRun : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec.Clear();
    AccelCal_Init(3);
  }
  // Feeds n identical samples 10 ms apart and stops at the first non-zero result code, which it
  // returns.
  int FeedFlat(float x, float y, float z, int n, uint64_t t0 = 1000) {
    int rc = 0;
    for (int i = 0; i < n; i++) {
      MotionSample s = Acc(x, y, z, t0 + 10 * i);
      rc = AccelCal_ProcessData(&s, 1);
      if (rc != 0) break;
    }
    return rc;
  }
  // Holds each still direction (unit vectors) for `hold_ms` at 100 Hz on a
  // sensor whose readings carry `bias`; returns the last result code.
  int FeedPositions(const float (*dirs)[3], int n, const float bias[3], int hold_ms) {
    uint64_t t = 5000;
    int rc = 0;
    for (int p = 0; p < n && rc == 0; p++) {
      for (int k = 0; k < hold_ms / 10 && rc == 0; k++, t += 10) {
        MotionSample s = Acc(bias[0] + kG * dirs[p][0], bias[1] + kG * dirs[p][1],
                             bias[2] + kG * dirs[p][2], t);
        rc = AccelCal_ProcessData(&s, 1);
      }
    }
    return rc;
  }
};

}  // namespace

// Layout 8 stands for 99, so values beyond the known layouts must map like layout 3, the identity.
TEST(AccelLayout, MapsEveryLayoutAndTreatsLargeValuesAsIdentity) {
  const float in[3] = {1, 2, 3};
  const float expect[9][3] = {{-2, 1, 3},  {-1, -2, 3}, {2, -1, 3}, {1, 2, 3},  {1, -2, -3},
                              {-2, -1, -3}, {-1, 2, -3}, {2, 1, -3}, {1, 2, 3}};
  for (uint32_t layout = 0; layout < 9; layout++) {
    float out[3];
    AccelLayout_Map(layout == 8 ? 99 : layout, in, out);
    for (int k = 0; k < 3; k++) EXPECT_EQ(expect[layout][k], out[k]) << "layout " << layout;
  }
}

TEST(AccelLayout, MilliGTruncatesTowardZero) {
  const float v[3] = {-0.5f, 0.98017f, 1e9f};
  AccelOffsetRecord r;
  AccelLayout_ToMilliG(v, &r);
  // −0.5/9.8017 × 1000 = −51.01 truncates to −51, and 0.98017 gives exactly 100.
  EXPECT_EQ(-51, r.x);   // -51.01
  EXPECT_EQ(100, r.y);
  (void)r.z;             // out of range: narrowed, but defined
}

TEST_F(AccelRun, FlatRunOfTenSamples) {
  ASSERT_EQ(0, AccelCal_StartCalibration(0));
  // Nine samples are one short of the ten-sample run, so no result event may exist yet.
  EXPECT_EQ(0, FeedFlat(0.1f, -0.2f, 9.9f, 9));
  EXPECT_EQ(0, g_rec.Count(g_rec.cal, 0, 2));
  EXPECT_EQ(4, FeedFlat(0.1f, -0.2f, 9.9f, 1, 2000));
  AccelOffsetRecord r = Done();
  // x: −0.1/9.8017 × 1000 = −10.2 gives −10; y: 0.2 gives +20.4, which gives 20; z: 9.8017 − 9.9 =
  // −0.0983 gives −10.03, which gives −10.
  EXPECT_EQ(-10, r.x);
  EXPECT_EQ(20, r.y);
  EXPECT_EQ(-10, r.z);
  // The offset request comes first; the run is over afterwards.
  ASSERT_EQ(2u, g_rec.cal.size());
  EXPECT_EQ(3, g_rec.cal[0].event);
  // Samples after the finished run are not consumed, so every call returns 0.
  EXPECT_EQ(0, FeedFlat(0.1f, -0.2f, 9.9f, 20));
}

TEST_F(AccelRun, FlatRunFaceDownUsesNegativeGravity) {
  AccelCal_StartCalibration(0);
  EXPECT_EQ(4, FeedFlat(0.0f, 0.0f, -9.7f, 10));
  EXPECT_EQ(-10, Done().z);  // -9.8017 - (-9.7) = -0.1017 m/s²
}

TEST_F(AccelRun, ResultIsMappedAndAddedToTheAppliedOffsets) {
  AccelCal_Init(0);  // X = -y, Y = x
  g_rec.offset_reply[0] = 100;
  g_rec.offset_reply[1] = -50;
  g_rec.offset_reply[2] = 32767;
  AccelCal_StartCalibration(0);
  FeedFlat(0.1f, -0.2f, 9.7f, 10);  // result (-0.1, 0.2, 0.1017) m/s²
  AccelOffsetRecord r = Done();
  // Layout 0 maps (a, b, c) to (−b, a, c), so (−0.1, 0.2, 0.1017) m/s² becomes (−20, −10, +10) mg
  // before the reply offsets are added.
  EXPECT_EQ(100 - 20, r.x);
  EXPECT_EQ(-50 - 10, r.y);
  EXPECT_EQ(-32759, r.z);  // 32767 + 10 wraps around in 16 bits
}

TEST_F(AccelRun, RefusedResultEndsTheRunWithoutRetry) {
  g_rec.cal_result = 1;
  AccelCal_StartCalibration(0);
  // A result code of 1 means the recorded daemon refused the result; the following samples return
  // 0 because the run is over.
  EXPECT_EQ(1, FeedFlat(0.1f, -0.2f, 9.9f, 10));
  EXPECT_EQ(0, FeedFlat(0.1f, -0.2f, 9.9f, 10));
  EXPECT_EQ(1, g_rec.Count(g_rec.cal, 0, 2));
  EXPECT_EQ(0, AccelCal_StartCalibration(0));  // not in progress any more
}

TEST_F(AccelRun, StartsAreRefusedWhileARunIsInProgress) {
  EXPECT_EQ(1, AccelCal_StartCalibration(7));   // unknown type: refused...
  EXPECT_EQ(1, AccelCal_StartCalibration(0));   // ...yet it blocks new starts
  EXPECT_EQ(0, FeedFlat(0, 0, 9.8f, 30));       // and consumes nothing
  AccelCal_Reset();
  EXPECT_EQ(0, AccelCal_StartCalibration(1));
  EXPECT_EQ(1, AccelCal_StartCalibration(0));
}

TEST_F(AccelRun, TypeOneStartRestoresDefaultParameters) {
  ASSERT_EQ(0, AccelCal_SetParam(3, 5.0f));
  AccelCal_StartCalibration(1);
  float v = 0;
  ASSERT_EQ(0, AccelCal_GetParam(3, &v));
  EXPECT_EQ(1200.0f, v);
  EXPECT_EQ(1, AccelCal_GetParam(4, &v));
}

TEST_F(AccelRun, FourStillPositionsRecoverTheOffset) {
  const float bias[3] = {0.2f, -0.15f, 0.3f};
  const float dirs[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  AccelCal_StartCalibration(1);
  // Each position is held 700 ms, which is 70 samples at 100 Hz, and four non-coplanar directions
  // are enough for a result.
  EXPECT_EQ(4, FeedPositions(dirs, 4, bias, 700));
  AccelOffsetRecord r = Done();
  EXPECT_NEAR(-20, r.x, 1);  // -0.2 m/s² = -20.4 mg
  // y bias −0.15 m/s² gives +15.3 mg; z bias 0.3 gives −30.6 mg.
  EXPECT_NEAR(15, r.y, 1);
  EXPECT_NEAR(-30, r.z, 1);
}

TEST_F(AccelRun, CoplanarPositionsNeverFinish) {
  const float bias[3] = {0.2f, -0.15f, 0.3f};
  // Every direction has z = 0, so the positions span only a plane and the z offset cannot be
  // solved.
  const float dirs[6][3] = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0.7071f, 0.7071f, 0}, {-0.7071f, 0.7071f, 0}};
  AccelCal_StartCalibration(1);
  EXPECT_EQ(0, FeedPositions(dirs, 6, bias, 700));
  EXPECT_EQ(0, g_rec.Count(g_rec.cal, 0, 2));
}

TEST_F(AccelRun, OverlongWindowIsClampedToTheRings) {
  const float bias[3] = {-0.1f, 0.1f, 0.05f};
  const float dirs[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  AccelCal_StartCalibration(1);
  ASSERT_EQ(0, AccelCal_SetParam(1, 3.0f));  // 150 steps asked; the rings hold 50
  EXPECT_EQ(4, FeedPositions(dirs, 4, bias, 950));
  // The x bias of −0.1 m/s² gives +10.2 mg.
  EXPECT_NEAR(10, Done().x, 1);
}

TEST_F(AccelRun, WindowBeyondIntRangeIsClampedBeforeConversion) {
  const float bias[3] = {-0.1f, 0.1f, 0.05f};
  const float dirs[4][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
  AccelCal_StartCalibration(1);
  ASSERT_EQ(0, AccelCal_SetParam(1, 1e30f));  // what "set,1,1e30.0" hands over
  EXPECT_EQ(4, FeedPositions(dirs, 4, bias, 950));
  EXPECT_NEAR(10, Done().x, 1);
}

TEST(AccelStore, LoadsStoredOffsetsAndStoresOnlyAcceptedResults) {
  HandsetSandbox box;
  // Runs against a sandboxed handset store so the stored offset record starts absent.
  box.EnterInProcess();
  CalNvm_Close();
  ASSERT_EQ(0, CalNvm_Open());
  g_rec.Clear();
  AccelCal_Init(3);
  EXPECT_EQ(0, g_rec.Count(g_rec.cal, 0, 1));  // fresh store: nothing valid

  AccelCal_StartCalibration(0);
  for (int i = 0; i < 10; i++) {
    MotionSample s = Acc(0.1f, -0.2f, 9.9f, 100 + i);
    AccelCal_ProcessData(&s, 1);
  }
  AccelOffsetRecord back = {0, 0, 0};
  ASSERT_EQ(0, CalNvm_ReadElement(0, &back, sizeof back));
  // Only an accepted result reaches the store, and its y (+20) is read back from element 0.
  EXPECT_EQ(20, back.y);

  AccelCal_Init(3);
  // Init reports the stored offsets as one event selected by (0, 1).
  ASSERT_EQ(1, g_rec.Count(g_rec.cal, 0, 1));
  EXPECT_EQ(-10, g_rec.Last(g_rec.cal, 0, 1)->As<AccelOffsetRecord>().x);

  g_rec.cal_result = 1;
  AccelCal_StartCalibration(0);
  for (int i = 0; i < 10; i++) {
    MotionSample s = Acc(0.5f, 0.5f, 9.0f, 200 + i);
    AccelCal_ProcessData(&s, 1);
  }
  ASSERT_EQ(0, CalNvm_ReadElement(0, &back, sizeof back));
  EXPECT_EQ(20, back.y);  // unchanged
  CalNvm_Close();
}
