// Magnetometer calibration: the fit cores on synthetic ellipsoids, the
// geometry figures, and the per-sample path with its gates and acceptance.

#include <math.h>

#include <vector>

#include <gtest/gtest.h>

#include "CalNvm.h"
#include "EllipsoidFit.h"
#include "HandsetSandbox.h"
#include "MagCalibration.h"
#include "MagGeometry.h"
#include "MinMaxFit.h"
#include "MotionLib.h"
#include "RecordingHandlers.h"

namespace {

const double kPi = 3.14159265358979323846;
const double kUnitGains[3] = {1, 1, 1};
const double kCollapsedZ[3] = {1.0, 1.0, 0.05};
const double kSoftIron[3] = {1.1, 0.95, 1.0};
const double kLopsided[3] = {1.6, 1.0, 1.0};

// Directions spread evenly over the sphere (Fibonacci lattice).
void Direction(int i, int n, double u[3]) {
  double z = 1.0 - 2.0 * (i + 0.5) / n;
  double r = sqrt(1.0 - z * z);
  double phi = i * kPi * (3.0 - sqrt(5.0));
  u[0] = r * cos(phi);
  u[1] = r * sin(phi);
  u[2] = z;
}

std::vector<MagSlot> Ellipsoid(int n, const double o[3], const double g[3]) {
  std::vector<MagSlot> v(n);
  for (int i = 0; i < n; i++) {
    double u[3];
    Direction(i, n, u);
    v[i].x = (float)(o[0] + g[0] * 45.6 * u[0]);
    v[i].y = (float)(o[1] + g[1] * 45.6 * u[1]);
    v[i].z = (float)(o[2] + g[2] * 45.6 * u[2]);
    v[i].t_ms = 1000 + 40 * i;
  }
  return v;
}

MotionSample Mag(float x, float y, float z, uint64_t t) {
  MotionSample s;
  memset(&s, 0, sizeof(s));
  s.mag.x = x;
  s.mag.y = y;
  s.mag.z = z;
  s.timestamp = t;
  return s;
}

struct ProgressReport {
  float v[6];
};

float Param(int id) {
  float v = -1;
  EXPECT_EQ(0, MagCal_GetParam(id, &v));
  return v;
}

}  // namespace

TEST(EllipsoidFit, RecoversHardAndSoftIron) {
  const double o[3] = {25.0, -40.0, 12.5};
  const double g[3] = {1.12, 0.9, 1.0};
  auto s = Ellipsoid(120, o, g);
  double threshold = 0.01;
  float out[6];
  EXPECT_EQ(MAG_FIT_DONE, Ellipsoid_Fit(s.data(), (int)s.size(), &threshold, out));
  for (int i = 0; i < 3; i++) {
    EXPECT_NEAR(o[i], out[i], 1e-3);
    EXPECT_NEAR(g[i], out[3 + i], 1e-5);
  }
  EXPECT_LT(threshold, 1e-9);  // the error becomes the bar for the next fit

  // The same data cannot beat its own error: refused (offsets 0, gains NaN).
  double again = threshold;
  Ellipsoid_Fit(s.data(), (int)s.size(), &again, out);
  EXPECT_EQ(0.0f, out[0]);
  EXPECT_TRUE(isnan(out[3]));
  EXPECT_EQ(threshold, again);
}

TEST(EllipsoidFit, RefusesTooFewSamplesLopsidedAxesAndNoise) {
  const double o[3] = {5, 5, 5};
  double threshold = 0.01;
  float out[6];
  auto five = Ellipsoid(5, o, kUnitGains);
  Ellipsoid_Fit(five.data(), 5, &threshold, out);
  EXPECT_TRUE(isnan(out[3]));

  // One axis 1.6 times the others: outside the 0.7..1.3 ratio band.
  auto lopsided = Ellipsoid(80, o, kLopsided);
  Ellipsoid_Fit(lopsided.data(), 80, &threshold, out);
  EXPECT_TRUE(isnan(out[3]));
  EXPECT_EQ(0.01, threshold);

  // A collapsed axis (ratio not above 0.01): offsets 0, computed gains kept.
  auto flat = Ellipsoid(80, o, kCollapsedZ);
  Ellipsoid_Fit(flat.data(), 80, &threshold, out);
  EXPECT_EQ(0.0f, out[0]);
  EXPECT_EQ(0.0f, out[2]);
}

TEST(EllipsoidFit, LuSolvePivotsOnTheLargestEntry) {
  // A zero in the first pivot position needs a row exchange.
  double a[9] = {0, 2, 1, 1, 1, 1, 4, 0, 3};
  double b[3] = {7, 6, 13};  // solution (1, 2, 3)
  Ellipsoid_SolveLu(a, b, 3);
  EXPECT_NEAR(1.0, b[0], 1e-12);
  EXPECT_NEAR(2.0, b[1], 1e-12);
  EXPECT_NEAR(3.0, b[2], 1e-12);
}

// The points of a 250-direction lattice on a sphere of radius 45.6 about
// `o` that lie within `cap_deg` of the unit vector `axis` (hard iron only).
std::vector<MagSlot> Cap(const double o[3], const double axis[3], double cap_deg) {
  std::vector<MagSlot> v;
  double limit = cos(cap_deg * kPi / 180.0);
  for (int i = 0; i < 250; i++) {
    double u[3];
    Direction(i, 250, u);
    if (u[0] * axis[0] + u[1] * axis[1] + u[2] * axis[2] < limit) continue;
    MagSlot s = {(float)(o[0] + 45.6 * u[0]), (float)(o[1] + 45.6 * u[1]), (float)(o[2] + 45.6 * u[2]),
                 (uint64_t)(1000 + 40 * i)};
    v.push_back(s);
  }
  return v;
}

TEST(MinMaxFit, MidpointAndHalfRangeOfAFullyCoveredEllipsoid) {
  const double o[3] = {30, -20, 12};
  std::vector<MagSlot> v = Ellipsoid(200, o, kSoftIron);
  MinMaxState st = {{0, 0, 0}, {0, 0, 0}, true};
  float out[6];
  MinMaxFigures f;
  MinMax_Fit(&st, v.data(), (int)v.size(), out, &f);
  for (int k = 0; k < 3; k++) {
    EXPECT_NEAR(o[k], out[k], 0.5) << k;
    EXPECT_NEAR(kSoftIron[k], out[3 + k], 0.01) << k;
  }
  EXPECT_TRUE(f.covered && f.improves);
  EXPECT_FALSE(st.start_over);

  // Extremes persist between attempts: a few inner samples change nothing.
  MagSlot inner[4] = {{30, -20, 12, 0}, {40, -20, 12, 0}, {30, -10, 12, 0}, {30, -20, 22, 0}};
  MinMaxState before = st;
  float again[6];
  MinMax_Fit(&st, inner, 4, again, nullptr);
  for (int k = 0; k < 3; k++) {
    EXPECT_EQ(before.min[k], st.min[k]);
    EXPECT_EQ(before.max[k], st.max[k]);
  }
}

// A cap of the sphere: min and max are not the ends of the field's axes, and
// the midpoint is not its centre. The accepted calibration would send the
// heading off (as a real recording covering 37-53 degrees of turn did).
TEST(MinMaxFit, RefusesPartlyCoveredSpheres) {
  const double o[3] = {-5, 30, 100};
  const double up[3] = {0, 0, 1};
  const double diagonal[3] = {0.57735, 0.57735, 0.57735};
  float out[6];
  MinMaxFigures f;

  // A hemisphere: nothing reaches towards -z.
  std::vector<MagSlot> half = Cap(o, up, 90);
  MinMaxState st = {{0, 0, 0}, {0, 0, 0}, true};
  MinMax_Fit(&st, half.data(), (int)half.size(), out, &f);
  EXPECT_TRUE(isnan(out[3])) << "offsets " << out[0] << " " << out[1] << " " << out[2];
  EXPECT_FALSE(f.covered);
  EXPECT_NEAR(45.6, f.sphere_radius, 0.5);
  EXPECT_NEAR(o[2], f.sphere_centre[2], 0.5);
  EXPECT_NEAR(0.0, f.reach_low[2], 0.05);

  // A cap lying diagonally spans every axis widely (and min/max even makes
  // the strengths more uniform than this large hard iron leaves them), yet
  // it stays 50 degrees short of the axes' far ends.
  std::vector<MagSlot> diag = Cap(o, diagonal, 75);
  st.start_over = true;
  MinMax_Fit(&st, diag.data(), (int)diag.size(), out, &f);
  EXPECT_TRUE(isnan(out[3]));
  EXPECT_FALSE(f.covered);
  EXPECT_TRUE(f.improves);
  for (int k = 0; k < 3; k++) EXPECT_LT(f.reach_low[k], cos(50 * kPi / 180)) << k;

  // Without hard iron the same cap's raw strengths are uniform, and the
  // stretched box would spread them.
  const double none[3] = {0, 0, 0};
  std::vector<MagSlot> centred = Cap(none, diagonal, 75);
  float cal[6];
  st.start_over = true;
  MinMax_Fit(&st, centred.data(), (int)centred.size(), cal, &f);
  EXPECT_FALSE(f.improves);
  EXPECT_GT(f.cal_spread, 10 * f.raw_spread);

  // Nearly all of the sphere (only a 40-degree cap about -z missing) passes.
  std::vector<MagSlot> most = Cap(o, up, 140);
  st.start_over = true;
  MinMax_Fit(&st, most.data(), (int)most.size(), out, &f);
  EXPECT_TRUE(f.covered && f.improves) << f.reach_low[2] << " " << f.cal_spread << " " << f.raw_spread;
  EXPECT_NEAR(o[0], out[0], 1.0);
}

TEST(MagGeometry, SpreadCloudHasSmallDopAndTheRightRadius) {
  const double o[3] = {10, 20, 30};
  auto s = Ellipsoid(48, o, kUnitGains);
  MagGeometry g;
  MagGeometry_Compute(s.data(), 48, &g);
  ASSERT_FALSE(g.singular);
  // Directions covering the sphere evenly give M close to n/3 I.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(sqrt(3.0 / 48), g.dop[i], 0.02);
  EXPECT_NEAR(sqrt(9.0 / 48), g.pdop, 0.03);
  EXPECT_NEAR(45.6, g.mean_radius, 0.5);

  // All samples on one line: no spread across it, singular.
  MagSlot line[4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}};
  MagGeometry_Compute(line, 4, &g);
  EXPECT_TRUE(g.singular);
  EXPECT_EQ(0.0f, g.mean_radius);
}

// Samples in one plane through their centroid (a turn about one axis, or a
// few still positions) leave the direction matrix singular up to rounding;
// the figures reported to the calibration tool must still be numbers.
TEST(MagGeometry, PlanarSamplesGiveFiniteFigures) {
  const double o[3] = {20, -10, 5};
  const double axis_tilt = 0.3;  // the turn axis leans away from z
  int singular = 0;
  for (int n = 5; n <= 40; n++) {
    std::vector<MagSlot> s(n);
    for (int i = 0; i < n; i++) {
      // Three still positions repeated, or a turn sampled n times.
      double a = n % 2 ? 2.0 * kPi * (i % 3) / 3.0 : 2.0 * kPi * i / n;
      double x = 45.0 * cos(a), y = 45.0 * sin(a);
      s[i].x = (float)(o[0] + x);
      s[i].y = (float)(o[1] + y * cos(axis_tilt));
      s[i].z = (float)(o[2] + y * sin(axis_tilt));
      s[i].t_ms = 1000 + 40 * i;
    }
    MagGeometry g;
    MagGeometry_Compute(s.data(), n, &g);
    for (float f : {g.pdop, g.dop[0], g.dop[1], g.dop[2], g.mean_radius}) {
      EXPECT_TRUE(std::isfinite(f)) << n;
      EXPECT_FALSE(std::signbit(f)) << n;
    }
    singular += g.singular ? 1 : 0;
  }
  EXPECT_GT(singular, 0);
}

TEST(MagGeometry, NoveltyRejectsOnlyCloseSamplesInTheSameDirection) {
  MagSlot slots[4] = {{40, 0, 0, 0}, {-40, 0, 0, 0}, {0, 40, 0, 0}, {0, 0, 0, 0}};
  const float near_first[3] = {41, 1, 0};
  const float far_same_dir[3] = {50, 0, 0};
  const float between[3] = {28, 28, 0};
  EXPECT_FALSE(MagGeometry_IsNovel(slots, 4, near_first, 0.9848f, 4.1488585f));
  EXPECT_TRUE(MagGeometry_IsNovel(slots, 4, far_same_dir, 0.9848f, 4.1488585f));
  EXPECT_TRUE(MagGeometry_IsNovel(slots, 4, between, 0.9848f, 4.1488585f));
  MagSlot empty[3] = {};
  EXPECT_TRUE(MagGeometry_IsNovel(empty, 3, near_first, 0.9848f, 4.1488585f));
}

class MagPath : public ::testing::Test {
 protected:
  void SetUp() override {
    g_rec.Clear();
    MagCal_Init(3);
  }
  // Feeds one raw sample of a moving (motion level 1) or still device.
  MotionSample Feed(float x, float y, float z, uint64_t t, double level = 1.0) {
    MotionSample s = Mag(x, y, z, t);
    MagCal_ProcessData(&s, 1, level);
    return s;
  }
  int Progress() { return g_rec.Count(g_rec.cal, 2, 5); }
};

TEST_F(MagPath, CorrectsInPlaceAndNeedsAFullRingBeforeCollecting) {
  MotionSample s = Feed(50, 10, -20, 1000);
  EXPECT_FLOAT_EQ(50.0f, s.mag.x);  // default calibration: offsets 0, gains 1
  // Sample 1 was fed above; 23 more complete the ring without collecting.
  for (int i = 1; i < 24; i++) Feed(50.0f + i, 10, -20, 1000 + 100 * i);
  EXPECT_EQ(0, MagCal_GetStatus());
  // From now on samples reach the decimation clock; the first only sets it,
  // and six stored samples are needed before geometry is evaluated.
  double u[3];
  for (int i = 0; i < 5; i++) {
    Direction(i, 8, u);
    Feed((float)(45 * u[0]), (float)(45 * u[1]), (float)(45 * u[2]), 4000 + 100 * i);
  }
  EXPECT_EQ(0, Progress());
  Direction(5, 8, u);
  Feed((float)(45 * u[0]), (float)(45 * u[1]), (float)(45 * u[2]), 4500);
  EXPECT_EQ(1, Progress());
}

TEST_F(MagPath, StillDeviceNeverCollects) {
  double u[3];
  for (int i = 0; i < 300; i++) {
    Direction(i % 100, 100, u);
    Feed((float)(45 * u[0]), (float)(45 * u[1]), (float)(45 * u[2]), 1000 + 50 * i, 0.1);
  }
  EXPECT_EQ(0, Progress());
  EXPECT_EQ(0, g_rec.Count(g_rec.cal, 2, 2));
}

TEST_F(MagPath, DecimationNeedsStrictlyMoreThanOnePeriod) {
  ASSERT_EQ(0, MagCal_SetParam(10, 8.0f));  // 0.125 s, exact in binary
  for (int i = 0; i < 24; i++) Feed(45, 0, 0, 100 + i);  // fill the ring
  // Sixteen directions far apart, so only the clock decides what is stored.
  double u[3];
  auto feed_dir = [&](int i, uint64_t t) {
    Direction(i, 16, u);
    Feed((float)(45 * u[0]), (float)(45 * u[1]), (float)(45 * u[2]), t);
  };
  uint64_t t = 1000;
  feed_dir(15, t);  // stored 1
  for (int i = 0; i < 7; i++) {
    feed_dir(8 + i, t + 125);  // exactly one period after the last: rejected
    t += 1000;
    feed_dir(i, t);            // stored 2..8
  }
  // Evaluation runs from the sixth stored sample on: stores 6, 7 and 8.
  EXPECT_EQ(3, Progress());
}

TEST_F(MagPath, EachAcceptanceShrinksTheDopThresholdUntilItCycles) {
  ASSERT_EQ(0, MagCal_StartCalibration(2));  // min/max accepts every good geometry
  const double o[3] = {12, -7, 20};
  auto cloud = Ellipsoid(200, o, kUnitGains);
  for (int i = 0; i < 24; i++) Feed(cloud[0].x, cloud[0].y, cloud[0].z, 10 + i);
  uint64_t t = 2000;
  std::vector<float> thresholds;
  for (const MagSlot& s : cloud) {
    size_t before = g_rec.cal.size();
    Feed(s.x, s.y, s.z, t += 40);
    bool accepted = false;
    for (size_t k = before; k < g_rec.cal.size(); k++) accepted |= g_rec.cal[k].event == 2;
    if (accepted) thresholds.push_back(g_rec.Last(g_rec.cal, 2, 5)->As<ProgressReport>().v[3]);
  }
  ASSERT_GE(thresholds.size(), 8u);
  float p = 0.35f;
  for (int i = 0; i < 6; i++) {
    p = (float)(p * 0.95);
    EXPECT_FLOAT_EQ(p, thresholds[i]) << i;
  }
  EXPECT_FLOAT_EQ(0.35f, thresholds[6]);  // 0.2444 fell below 0.25
  EXPECT_FLOAT_EQ(0.3325f, thresholds[7]);
  EXPECT_GE(MagCal_GetStatus(), 1);
}

TEST_F(MagPath, EllipsoidAcceptanceFreezesWhileTheGyroscopeIsInUse) {
  const double o[3] = {30, -25, 15};
  auto cloud = Ellipsoid(150, o, kSoftIron);
  for (int i = 0; i < 24; i++) Feed(cloud[0].x, cloud[0].y, cloud[0].z, 10 + i);
  uint64_t t = 2000;
  size_t i = 0;
  for (; i < cloud.size() && g_rec.Count(g_rec.cal, 2, 2) == 0; i++)
    Feed(cloud[i].x, cloud[i].y, cloud[i].z, t += 40);
  ASSERT_EQ(1, g_rec.Count(g_rec.cal, 2, 2));
  MagCalData cal = g_rec.Last(g_rec.cal, 2, 2)->As<MagCalData>();
  EXPECT_NEAR(30.0, cal.offset[0], 0.01);
  EXPECT_NEAR(0.95, cal.gain[1], 1e-4);

  // A sample on the true field now reads 45.6 µT in magnitude.
  MotionSample s = Feed((float)(30 + 1.1 * 45.6), -25, 15, t += 40);
  EXPECT_NEAR(45.6, s.mag.x, 0.01);

  int progress = Progress();
  for (; i < cloud.size(); i++) Feed(cloud[i].x, cloud[i].y, cloud[i].z, t += 40);
  EXPECT_EQ(progress, Progress());  // frozen: nothing collected
  MagCal_SetGyroIdle(1);            // released
  Feed(-40, 40, 40, t += 40);
  EXPECT_EQ(progress + 1, Progress());
}

TEST(MagStore, LoadsOnlyNormalValuesAndStoresOnlyWhatTheDaemonAccepts) {
  HandsetSandbox box;
  box.EnterInProcess();
  CalNvm_Close();
  ASSERT_EQ(0, CalNvm_Open());
  g_rec.Clear();

  MagCalData zero_offset = {{0.0f, 3.0f, 4.0f}, {1.0f, 1.0f, 1.0f}};
  ASSERT_EQ(0, CalNvm_WriteElement(2, &zero_offset, sizeof zero_offset));
  MagCal_Init(3);
  EXPECT_EQ(0, g_rec.Count(g_rec.cal, 2, 2));

  MagCalData good = {{10.0f, -3.0f, 4.0f}, {1.1f, 0.9f, 1.0f}};
  ASSERT_EQ(0, CalNvm_WriteElement(2, &good, sizeof good));
  MagCal_Init(3);
  ASSERT_EQ(1, g_rec.Count(g_rec.cal, 2, 2));
  MotionSample s = Mag(21.0f, 6.0f, 4.0f, 1000);
  MagCal_ProcessData(&s, 1, 0.0);
  EXPECT_FLOAT_EQ(10.0f, s.mag.x);
  EXPECT_FLOAT_EQ(10.0f, s.mag.y);  // (6 + 3) / 0.9
  EXPECT_EQ(1, MagCal_GetStatus());

  // A refused result is used but not stored; p6 shrinks all the same.
  CalNvm_InvalidateElement(2);
  MagCal_Init(3);
  MagCal_StartCalibration(2);
  g_rec.cal_result = 1;
  const double o[3] = {5, 6, 7};
  auto cloud = Ellipsoid(60, o, kUnitGains);
  for (int i = 0; i < 24; i++) {
    MotionSample f = Mag(cloud[0].x, cloud[0].y, cloud[0].z, 10 + i);
    MagCal_ProcessData(&f, 1, 1.0);
  }
  uint64_t t = 2000;
  for (const MagSlot& c : cloud) {
    MotionSample f = Mag(c.x, c.y, c.z, t += 40);
    MagCal_ProcessData(&f, 1, 1.0);
  }
  ASSERT_GE(g_rec.Count(g_rec.cal, 2, 2), 1);
  EXPECT_LT(Param(6), 0.35f);
  MagCalData back;
  EXPECT_EQ(10, CalNvm_ReadElement(2, &back, sizeof back));
  MotionSample probe = Mag(5.0f, 6.0f, 7.0f, t + 40);
  MagCal_ProcessData(&probe, 1, 0.0);
  EXPECT_NEAR(0.0f, probe.mag.x, 1.5f);  // the new offsets are in use
  CalNvm_Close();
}
