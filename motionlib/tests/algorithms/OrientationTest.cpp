// E-compass angles and their adaptive smoothing.

#include <math.h>

#include <gtest/gtest.h>

#include "OrientationFilter.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kDeg = kPi / 180.0;
const float kH = 20.0f, kV = 40.0f;  // horizontal and downward field, µT

// A flat device whose y axis points at `heading` (clockwise from north).
void FlatField(double heading, float m[3]) {
  m[0] = (float)(-kH * sin(heading));
  m[1] = (float)(kH * cos(heading));
  m[2] = -kV;
}

}  // namespace

TEST(OrientationFilter, FlatDeviceReadsItsHeadingWithZeroTilt) {
  const float a[3] = {0, 0, 9.8f};
  for (double deg : {-150.0, -60.0, 0.0, 45.0, 120.0, 179.0}) {
    OrientationFilter f;
    float m[3], out[3];
    FlatField(deg * kDeg, m);
    f.Step(a, m, 1000, out);
    EXPECT_NEAR(deg, out[0] / kDeg, 1e-3) << deg;
    EXPECT_NEAR(0.0, out[1], 1e-6);
    EXPECT_NEAR(0.0, out[2], 1e-6);
    for (int i = 1; i < 50; i++) {  // constant input: constant output
      float again[3];
      f.Step(a, m, 1000 + 31 * i, again);
      EXPECT_NEAR(out[0], again[0], 1e-5);
    }
  }
}

TEST(OrientationFilter, PitchAndRollFollowTheAccelerometer) {
  const float m[3] = {0, kH, -kV};
  OrientationFilter f;
  float out[3];
  const double th = 25 * kDeg;
  const float pitched[3] = {0, (float)(-9.8 * sin(th)), (float)(9.8 * cos(th))};
  f.Step(pitched, m, 1000, out);
  EXPECT_NEAR(25.0, out[1] / kDeg, 1e-3);
  EXPECT_NEAR(0.0, out[2] / kDeg, 1e-3);
  OrientationFilter g;
  const float rolled[3] = {(float)(9.8 * sin(th)), 0, (float)(9.8 * cos(th))};
  g.Step(rolled, m, 1000, out);
  EXPECT_NEAR(25.0, out[2] / kDeg, 1e-3);
  EXPECT_NEAR(0.0, out[1] / kDeg, 1e-3);
}

TEST(OrientationFilter, HeadingCrossesTheDatelineTheShortWay) {
  const float a[3] = {0, 0, 9.8f};
  OrientationFilter f;
  float m[3], out[3];
  FlatField(179 * kDeg, m);
  f.Step(a, m, 1000, out);
  FlatField(-179 * kDeg, m);
  for (int i = 1; i < 200; i++) {
    f.Step(a, m, 1000 + 31 * i, out);
    ASSERT_GT(fabs(out[0] / kDeg), 178.5) << "step " << i;  // never swings through 0
    ASSERT_LT(out[0], (float)kPi);
  }
  // Crossed over and creeping towards -179° (small changes are followed slowly).
  EXPECT_LT(out[0] / kDeg, -179.0);
  EXPECT_GT(out[0] / kDeg, -180.0);
}

TEST(OrientationFilter, SmallHeadingChangesAreFollowedSlowly) {
  const float a[3] = {0, 0, 9.8f};
  const float a_swapped[3] = {a[1], a[0], a[2]};
  // One step (dt 0.125 s, base weight 0.5) from a settled heading of 0
  // towards a field of strength h1 at `deg`; out gets the new heading and
  // raw the unsmoothed heading of the low-passed field.
  auto step = [&](double h0, double h1, double deg, double* raw_heading) {
    OrientationFilter f;
    float m0[3] = {0, (float)h0, -kV}, out[3];
    f.Step(a, m0, 1000, out);
    float m1[3] = {(float)(-h1 * sin(deg * kDeg)), (float)(h1 * cos(deg * kDeg)), -kV};
    f.Step(a, m1, 1125, out);
    float lp[3];
    for (int k = 0; k < 3; k++) lp[k] = (float)(0.1 * m1[k] + 0.9 * m0[k]);
    const float lp_swapped[3] = {lp[1], lp[0], lp[2]};
    double raw[3];
    OrientationFilter::RawAngles(a_swapped, lp_swapped, raw);
    *raw_heading = raw[0];
    return (double)out[0];
  };
  double raw;
  double out = step(20, 20, 2.0, &raw);  // below 0.3°: a thirtieth
  ASSERT_LT(fabs(raw), 0.3 * kDeg);
  EXPECT_NEAR(raw * 0.5 / 30, out, 1e-7);
  out = step(20, 20, 40.0, &raw);        // about 3.8°: proportional
  ASSERT_GT(fabs(raw), 3 * kDeg);
  EXPECT_NEAR(raw * 0.5 / (6 * 0.13962634 / fabs(raw)), out, 1e-6);
  out = step(2, 40, 90.0, &raw);         // far beyond 8°: full weight
  ASSERT_GT(fabs(raw), 30 * kDeg);
  EXPECT_NEAR(raw * 0.5, out, 1e-5);
}

TEST(OrientationFilter, FirstStepUsesAFiveSecondInterval) {
  // First step: previous = raw, so any weight reproduces raw; the second step
  // at the same time has dt = 0 and therefore weight 0: nothing moves.
  const float a[3] = {0, 0, 9.8f};
  OrientationFilter f;
  float m[3], first[3], second[3];
  FlatField(10 * kDeg, m);
  f.Step(a, m, 5000, first);
  FlatField(100 * kDeg, m);
  f.Step(a, m, 5000, second);
  EXPECT_FLOAT_EQ(first[0], second[0]);
}

TEST(OrientationFilter, DegenerateInputsStayBounded) {
  OrientationFilter f;
  const float zero[3] = {0, 0, 0};
  const float nan3[3] = {NAN, NAN, NAN};
  float out[3];
  f.Step(zero, zero, 1000, out);
  const float pi = (float)kPi;
  for (float v : out) EXPECT_TRUE(v >= -pi && v < pi);
  f.Step(nan3, nan3, 1031, out);
  for (float v : out) EXPECT_TRUE(v >= -pi && v < pi);
}
