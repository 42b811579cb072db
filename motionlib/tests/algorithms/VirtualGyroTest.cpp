// Virtual gyroscope: tuning table, frame helpers, rate shaping and the
// estimator's accuracy on synthetic turns.

#include <math.h>

#include <random>

#include <gtest/gtest.h>

#include "VGyroEstimator.h"
#include "VirtualGyro.h"

namespace {

const double kFieldWorld[3] = {20.0, 0.0, 40.0};  // north, east, down (µT)
const double kGravityUp = 9.8;

// Device-to-world rotation after turning from flat (y north) about the
// device axis `axis` (0, 1, 2) by `angle`, expressed as rows of world axes
// in device coordinates (the TRIAD layout).
void Attitude(int axis, double angle, double R[9]) {
  // Base: device x = east, y = north, z = up. Rows: north, east, down.
  const double base[9] = {0, 1, 0, 1, 0, 0, 0, 0, -1};
  double c = cos(angle), s = sin(angle);
  double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  int i = (axis + 1) % 3, j = (axis + 2) % 3;
  rot[i * 3 + i] = c;
  rot[i * 3 + j] = -s;
  rot[j * 3 + i] = s;
  rot[j * 3 + j] = c;
  for (int r = 0; r < 3; r++)
    for (int k = 0; k < 3; k++)
      R[r * 3 + k] = base[r * 3] * rot[k] + base[r * 3 + 1] * rot[3 + k] + base[r * 3 + 2] * rot[6 + k];
}

// Accelerometer (reaction to gravity) and field in device axes.
void Sense(const double R[9], double a[3], double m[3]) {
  for (int k = 0; k < 3; k++) {
    a[k] = -kGravityUp * R[6 + k];
    m[k] = kFieldWorld[0] * R[k] + kFieldWorld[1] * R[3 + k] + kFieldWorld[2] * R[6 + k];
  }
}

struct TurnResult {
  double mean[3];
  double worst;  // largest error of a single output on the turning axis
};

TurnResult Turn(int axis, double rate, double accel_noise, double mag_noise, int seconds = 7) {
  double table[VGYRO_TABLE_SIZE];
  VGyro_DefaultTable(table);
  VGyroEstimator est;
  est.Reset();
  std::mt19937 rng(7);
  std::normal_distribution<double> na(0, accel_noise > 0 ? accel_noise : 1e-12);
  std::normal_distribution<double> nm(0, mag_noise > 0 ? mag_noise : 1e-12);
  TurnResult r = {{0, 0, 0}, 0};
  int n = 0;
  for (int i = 0; i < 64 * seconds; i++) {
    double R[9], a[3], m[3], out[3], state = -2;
    Attitude(axis, rate * i / 64.0, R);
    Sense(R, a, m);
    for (int k = 0; k < 3; k++) {
      a[k] += na(rng);
      m[k] += nm(rng);
    }
    est.Step(a, m, table, &state, out);
    if (i >= 64 * 3) {  // after the spin-up has settled
      for (int k = 0; k < 3; k++) r.mean[k] += out[k];
      r.worst = fmax(r.worst, fabs(out[axis] - rate));
      n++;
    }
  }
  for (int k = 0; k < 3; k++) r.mean[k] /= n;
  return r;
}

}  // namespace

TEST(VirtualGyroTable, IdsMapToPositionsWithSinglePrecisionDefaults) {
  float v = 0;
  ASSERT_EQ(0, VGyro_GetParam(26, &v));
  EXPECT_EQ(0.02f, v);
  ASSERT_EQ(0, VGyro_GetParam(13, &v));
  EXPECT_EQ(1.1f, v);
  ASSERT_EQ(0, VGyro_GetParam(22, &v));
  EXPECT_EQ(0.93f, v);
  EXPECT_EQ(1, VGyro_GetParam(10, &v));
  EXPECT_EQ(1, VGyro_SetParam(33, 1.0f));
  EXPECT_EQ(1, VGyro_SetParam(-1, 1.0f));
  for (int id = 11; id <= 32; id++) EXPECT_LE(0, VGyro_TablePosition(id)) << id;
  EXPECT_EQ(6, VGyro_TablePosition(17) + 1);  // position 6 (the step) has no id
  ASSERT_EQ(0, VGyro_SetParam(31, 0.25f));
  ASSERT_EQ(0, VGyro_GetParam(31, &v));
  EXPECT_EQ(0.25f, v);
  VGyro_Init();  // open does not reset the table
  ASSERT_EQ(0, VGyro_GetParam(31, &v));
  EXPECT_EQ(0.25f, v);
  VGyro_SetParam(31, 0.1f);
}

TEST(VirtualGyroFrames, TriadAndStepRates) {
  double R[9], a[3], m[3];
  Attitude(2, 0.3, R);
  Sense(R, a, m);
  double T[9];
  VGyro_Triad(a, m, T);
  for (int k = 0; k < 9; k++) EXPECT_NEAR(R[k], T[k], 1e-12);

  double P[9];
  Attitude(0, 0.01, P);
  double Q[9];
  Attitude(0, 0.01 + 0.5 / 64, Q);  // 0.5 rad/s about x for one step
  double rates[3];
  VGyro_StepRates(P, Q, rates);
  EXPECT_NEAR(0.5, rates[0], 1e-4);
  EXPECT_NEAR(0.0, rates[1], 1e-9);

  double skewed[9] = {1, 0.02, 0, 0.01, 1, 0, 0, 0, 1};
  VGyro_Orthonormalise(skewed);
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) {
      double dot = 0;
      for (int k = 0; k < 3; k++) dot += skewed[r * 3 + k] * skewed[c * 3 + k];
      EXPECT_NEAR(r == c ? 1.0 : 0.0, dot, 1e-3);
    }
}

TEST(VirtualGyroShape, StateCodesAndClamp) {
  double table[VGYRO_TABLE_SIZE];
  VGyro_DefaultTable(table);
  bool latch = false;
  double r[3] = {1, -2, 3};
  VGyro_Shape(-1, table, false, &latch, r);
  EXPECT_NEAR(1.1, r[0], 1e-6);
  double q[3] = {1, 1, 1};
  VGyro_Shape(-1, table, true, &latch, q);
  EXPECT_NEAR(1.1 * 0.5, q[0], 1e-6);
  table[14] = 2000;
  double big[3] = {1, 1, 1};
  VGyro_Shape(-1, table, false, &latch, big);
  EXPECT_DOUBLE_EQ(1.3, big[0]);
  VGyro_DefaultTable(table);

  double one[3] = {1, 2, 3};
  VGyro_Shape(1, table, false, &latch, one);
  EXPECT_EQ(0, one[0]);
  EXPECT_EQ(2, one[1]);
  EXPECT_EQ(0, one[2]);

  // The y latch: set above 0.9, held down to 0.75, released below.
  double s1[3] = {0.5, 1.0, 0.2};
  EXPECT_FALSE(VGyro_Shape(5, table, false, &latch, s1));
  EXPECT_TRUE(latch);
  EXPECT_EQ(0, s1[0]);
  EXPECT_EQ(-1.0, s1[1]);
  double s2[3] = {0.5, 0.8, 0.2};
  VGyro_Shape(5, table, false, &latch, s2);
  EXPECT_EQ(-0.8, s2[1]);
  double s3[3] = {0.5, 0.7, 0.2};
  EXPECT_TRUE(VGyro_Shape(5, table, false, &latch, s3));
  EXPECT_FALSE(latch);
  EXPECT_EQ(0.7, s3[1]);
  EXPECT_EQ(0.5, s3[0]);

  double wild[3] = {7, -9, 6.1};
  VGyro_Shape(0, table, false, &latch, wild);
  EXPECT_EQ(6.1, wild[0]);
  EXPECT_EQ(-6.1, wild[1]);
  EXPECT_EQ(6.1, wild[2]);
}

TEST(VirtualGyroEstimator, ConstantTurnsAboutEachAxis) {
  for (int axis = 0; axis < 3; axis++) {
    TurnResult r = Turn(axis, 0.8, 0.0, 0.0);
    for (int k = 0; k < 3; k++)
      EXPECT_NEAR(k == axis ? 0.8 : 0.0, r.mean[k], 0.01) << "axis " << axis << " k " << k;
  }
  TurnResult slow = Turn(2, -0.2, 0.0, 0.0);
  EXPECT_NEAR(-0.2, slow.mean[2], 0.005);
}

TEST(VirtualGyroEstimator, NoisyTurnStaysClose) {
  TurnResult r = Turn(2, 0.8, 0.05, 0.3);
  EXPECT_NEAR(0.8, r.mean[2], 0.02);
  EXPECT_LT(r.worst, 0.15);
  TurnResult still = Turn(2, 0.0, 0.05, 0.3);
  EXPECT_NEAR(0.0, still.mean[2], 0.01);
}

TEST(VirtualGyroEstimator, UninitialisedUntilAUsablePairAndMagneticRatesUnderAcceleration) {
  double table[VGYRO_TABLE_SIZE];
  VGyro_DefaultTable(table);
  VGyroEstimator est;
  est.Reset();
  const double tiny[3] = {0.1, 0.1, 0.1};
  double out[3], state = -2;
  est.Step(tiny, tiny, table, &state, out);
  EXPECT_EQ(-2, state);
  EXPECT_EQ(0, out[0]);

  // Shaken device (|a| far from g) while turning about x: the magnetic
  // tracker's rates are used; it resolves rotation about x.
  for (int i = 0; i < 64 * 4; i++) {
    double R[9], a[3], m[3];
    Attitude(0, 0.5 * i / 64.0, R);
    Sense(R, a, m);
    for (int k = 0; k < 3; k++) a[k] *= 1.4;
    state = -2;
    est.Step(a, m, table, &state, out);
  }
  EXPECT_EQ(2, state);
  EXPECT_TRUE(isfinite(out[0]) && isfinite(out[1]) && isfinite(out[2]));
  EXPECT_NEAR(0.5, out[0], 0.05);
  EXPECT_EQ(0.0, out[1]);
  EXPECT_EQ(0.0, out[2]);
}
