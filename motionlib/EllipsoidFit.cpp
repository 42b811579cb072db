/*
 * Fits an axis-aligned ellipsoid to raw magnetometer points by linear least squares and turns the
 * solved coefficients into a centre (the offsets) and per-axis semi-axes divided by the reference
 * radius (the gains). A fit is refused when an axis collapses, when its normalised radial error
 * does not beat the caller's threshold, or when its gains are unbalanced. Ellipsoid_Fit builds the
 * 6x6 normal equations and Ellipsoid_SolveLu solves them in place.
 */
#include "EllipsoidFit.h"

#include <math.h>

namespace {

const double kR = ELLIPSOID_REFERENCE_RADIUS;

void Fail(float out[6]) {
  out[0] = out[1] = out[2] = 0.0f;
  out[3] = out[4] = out[5] = NAN;
}

}  // namespace

// perm records the row swaps so the forward pass can read the right side in pivoted order without
// moving b itself.
void Ellipsoid_SolveLu(double* a, double* b, int n) {
  int perm[6];
  for (int i = 0; i < n; i++) perm[i] = i;
  for (int col = 0; col < n; col++) {
    int best = col;
    for (int r = col + 1; r < n; r++)
      if (fabs(a[r * n + col]) > fabs(a[best * n + col])) best = r;
    if (best != col) {
      for (int k = 0; k < n; k++) {
        double t = a[col * n + k];
        a[col * n + k] = a[best * n + k];
        a[best * n + k] = t;
      }
      int t = perm[col];
      perm[col] = perm[best];
      perm[best] = t;
    }
    double pivot = a[col * n + col];
    // A zero pivot leaves this column unreduced; the later division by it in back substitution
    // produces the inf/NaN result.
    if (pivot == 0.0) continue;
    for (int r = col + 1; r < n; r++) {
      double f = a[r * n + col] / pivot;
      a[r * n + col] = f;
      for (int k = col + 1; k < n; k++) a[r * n + k] -= f * a[col * n + k];
    }
  }
  // Forward substitution on the permuted right side (unit lower triangle).
  double y[6];
  for (int i = 0; i < n; i++) {
    double s = b[perm[i]];
    for (int k = 0; k < i; k++) s -= a[i * n + k] * y[k];
    y[i] = s;
  }
  // Back substitution writes x from the last row up, so b[k] for k > i already holds solved
  // unknowns.
  for (int i = n - 1; i >= 0; i--) {
    double s = y[i];
    for (int k = i + 1; k < n; k++) s -= a[i * n + k] * b[k];
    b[i] = s / a[i * n + i];
  }
}

int Ellipsoid_Fit(const MagSlot* slots, int n, double* threshold, float out[6]) {
  // Fewer than six points cannot determine the six unknowns.
  if (n < 6 || n > ELLIPSOID_MAX_SAMPLES) {
    Fail(out);
    return MAG_FIT_DONE;
  }
  // Normal equations of rows (x², y², z², -2x, -2y, -2z) against 1,
  // accumulated row by row instead of forming the design matrix.
  double ata[36] = {0};
  double atb[6] = {0};
  for (int i = 0; i < n; i++) {
    double x = slots[i].x, y = slots[i].y, z = slots[i].z;
    double row[6] = {x * x, y * y, z * z, -2 * x, -2 * y, -2 * z};
    for (int r = 0; r < 6; r++) {
      atb[r] += row[r];
      for (int c = 0; c < 6; c++) ata[r * 6 + c] += row[r] * row[c];
    }
  }
  Ellipsoid_SolveLu(ata, atb, 6);
  const double* p = atb;  // p[0..5] = p1..p6

  // The model is p1 x² + p2 y² + p3 z² - 2 p4 x - 2 p5 y - 2 p6 z = 1; completing the square puts
  // the centre at p4/p1, p5/p2, p6/p3.
  double o[3] = {p[3] / p[0], p[4] / p[1], p[5] / p[2]};
  // After completing the square the right side is 1 + p4²/p1 + p5²/p2 + p6²/p3, and k is its
  // reciprocal.
  double k = 1.0 / (1.0 + o[0] * p[3] + o[1] * p[4] + o[2] * p[5]);
  double g[3];
  bool axes_ok = true;
  for (int i = 0; i < 3; i++) {
    // Squared semi-axis = (1/k) / p_i, written as o_i / (k * p_{3+i}) because o_i / p_{3+i} = 1 /
    // p_i.
    double a2 = o[i] / (k * p[3 + i]);
    double ratio = a2 / (kR * kR);
    g[i] = sqrt(ratio);
    // A ratio of 0.01 or less means a gain of 0.1 or less; a NaN ratio also fails this test.
    if (!(ratio > 0.01)) axes_ok = false;
  }
  if (!axes_ok) {
    out[0] = out[1] = out[2] = 0.0f;
    for (int i = 0; i < 3; i++) out[3 + i] = (float)g[i];
    return MAG_FIT_DONE;
  }

  double err = 0;
  for (int i = 0; i < n; i++) {
    double dx = (slots[i].x - o[0]) / g[0];
    double dy = (slots[i].y - o[1]) / g[1];
    double dz = (slots[i].z - o[2]) / g[2];
    double d = sqrt(dx * dx + dy * dy + dz * dz) - kR;
    err += d * d;
  }
  // Mean squared radial residual divided by R², so the error does not depend on field strength.
  err = err / n / (kR * kR);
  // The threshold is lowered to each accepted error, so every later fit has to beat the previous
  // one.
  if (!(err < *threshold)) {
    Fail(out);
    return MAG_FIT_DONE;
  }
  // Each gain has to lie within 0.7 to 1.3 of the mean gain: gains 1, 1, 1.5 pass (1.5 / 1.167 =
  // 1.29), while 1, 1, 1.6 fail (1.6 / 1.2 = 1.33).
  double mean_gain = (g[0] + g[1] + g[2]) / 3.0;
  for (int i = 0; i < 3; i++) {
    double r = g[i] / mean_gain;
    if (!(r >= 0.7 && r <= 1.3)) {
      Fail(out);
      return MAG_FIT_DONE;
    }
  }
  *threshold = err;
  for (int i = 0; i < 3; i++) {
    out[i] = (float)o[i];
    out[3 + i] = (float)g[i];
  }
  return MAG_FIT_DONE;
}
