/*
 * Keeps running per-axis extremes in a MinMaxState across calls, turns them into offsets and
 * gains, and accepts the result only when the rule check passes. MinMax_Fit widens the extremes
 * and derives the candidate. MinMax_Check then fits a free sphere to the same samples and compares
 * each extreme's reach against its radius. It also compares the spread of field strengths before
 * and after the candidate calibration. A failed check yields offsets 0 and gains NaN.
 */
#include "MinMaxFit.h"

#include <math.h>
#include <string.h>

#include "EllipsoidFit.h"

namespace {

// Least-squares sphere through the samples, centre and radius free:
// |s - c|² = r² is linear in (c, r² - |c|²). Solved about the centroid for
// conditioning. 0 when the samples do not determine a sphere.
double FitSphere(const MagSlot* slots, int n, double centre[3]) {
  // Four unknowns (centre shift and constant) need at least four samples.
  if (n < 4) return 0;
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < n; i++) {
    mean[0] += slots[i].x;
    mean[1] += slots[i].y;
    mean[2] += slots[i].z;
  }
  for (int k = 0; k < 3; k++) mean[k] /= n;
  double ata[16] = {0};
  double atb[4] = {0};
  for (int i = 0; i < n; i++) {
    double d[3] = {slots[i].x - mean[0], slots[i].y - mean[1], slots[i].z - mean[2]};
    // |d - c|² = r² rearranges to 2·d·c + (r² - |c|²) = |d|², linear in c and that constant.
    double row[4] = {2 * d[0], 2 * d[1], 2 * d[2], 1};
    double rhs = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int r = 0; r < 4; r++) {
      atb[r] += row[r] * rhs;
      for (int c = 0; c < 4; c++) ata[r * 4 + c] += row[r] * row[c];
    }
  }
  Ellipsoid_SolveLu(ata, atb, 4);
  // atb is read here as the solution: r² = constant + |c|².
  double r2 = atb[3] + atb[0] * atb[0] + atb[1] * atb[1] + atb[2] * atb[2];
  // A NaN or non-positive r² means no sphere; the caller treats radius 0 as not covered.
  if (!(r2 > 0) || !isfinite(r2)) return 0;
  // The centre was solved relative to the centroid, so it is shifted back.
  for (int k = 0; k < 3; k++) centre[k] = mean[k] + atb[k];
  return sqrt(r2);
}

// Standard deviation over mean of the lengths of (s - offset) / gain.
double RelativeSpread(const MagSlot* slots, int n, const double offset[3], const double gain[3]) {
  double sum = 0, sumsq = 0;
  for (int i = 0; i < n; i++) {
    double v[3] = {slots[i].x, slots[i].y, slots[i].z};
    double m2 = 0;
    for (int k = 0; k < 3; k++) {
      double c = (v[k] - offset[k]) / gain[k];
      m2 += c * c;
    }
    double m = sqrt(m2);
    sum += m;
    sumsq += m * m;
  }
  double mean = sum / n;
  // Rounding in E[m²] - mean² can go slightly negative, hence the var > 0 test below.
  double var = sumsq / n - mean * mean;
  if (!(mean > 0)) return INFINITY;
  return var > 0 ? sqrt(var) / mean : 0.0;
}

}  // namespace

bool MinMax_Check(const MinMaxState* st, const MagSlot* slots, int n, const float cal[6],
                  MinMaxFigures* f) {
  MinMaxFigures local;
  // The rule needs the figures even when the caller passes null.
  if (f == nullptr) f = &local;
  memset(f, 0, sizeof *f);
  if (n < 1) return false;
  const double r = FitSphere(slots, n, f->sphere_centre);
  f->sphere_radius = r;
  f->covered = r > 0;
  for (int k = 0; k < 3 && r > 0; k++) {
    // Example: centre 10, min -25, radius 40 gives (10 + 25) / 40 = 0.875, which passes 0.7.
    f->reach_low[k] = (f->sphere_centre[k] - st->min[k]) / r;
    f->reach_high[k] = (st->max[k] - f->sphere_centre[k]) / r;
    if (!(f->reach_low[k] >= MINMAX_MIN_REACH && f->reach_high[k] >= MINMAX_MIN_REACH)) f->covered = false;
  }
  const double none[3] = {0, 0, 0}, unit[3] = {1, 1, 1};
  const double offset[3] = {cal[0], cal[1], cal[2]}, gain[3] = {cal[3], cal[4], cal[5]};
  f->raw_spread = RelativeSpread(slots, n, none, unit);
  f->cal_spread = RelativeSpread(slots, n, offset, gain);
  f->improves = f->cal_spread <= f->raw_spread;
  return f->covered && f->improves;
}

int MinMax_Fit(MinMaxState* st, const MagSlot* slots, int n, float out[6], MinMaxFigures* figures) {
  if (figures != nullptr) memset(figures, 0, sizeof *figures);
  if (n < 1) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = out[4] = out[5] = NAN;
    return MAG_FIT_DONE;
  }
  // Drops stale extremes by reseeding from the first slot.
  if (st->start_over) {
    float first[3] = {slots[0].x, slots[0].y, slots[0].z};
    for (int k = 0; k < 3; k++) st->min[k] = st->max[k] = first[k];
    st->start_over = false;
  }
  for (int i = 0; i < n; i++) {
    float v[3] = {slots[i].x, slots[i].y, slots[i].z};
    for (int k = 0; k < 3; k++) {
      if (v[k] < st->min[k]) st->min[k] = v[k];
      if (v[k] > st->max[k]) st->max[k] = v[k];
    }
  }
  for (int k = 0; k < 3; k++) {
    out[k] = 0.5f * (st->max[k] + st->min[k]);
    // Example: min -20, max 60 gives offset 20 and half-range 40, then divided by the reference
    // radius.
    out[3 + k] = (float)(0.5 * (st->max[k] - st->min[k]) / ELLIPSOID_REFERENCE_RADIUS);
  }
  if (!MinMax_Check(st, slots, n, out, figures)) {
    out[0] = out[1] = out[2] = 0.0f;
    out[3] = out[4] = out[5] = NAN;
  }
  return MAG_FIT_DONE;
}
