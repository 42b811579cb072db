#include "MagGeometry.h"

#include <math.h>

bool MagGeometry_Invert3(const float m[9], float inv[9]) {
  float c00 = m[4] * m[8] - m[5] * m[7];
  float c01 = m[5] * m[6] - m[3] * m[8];
  float c02 = m[3] * m[7] - m[4] * m[6];
  float det = m[0] * c00 + m[1] * c01 + m[2] * c02;
  if (det == 0.0f) return false;
  float r = 1.0f / det;
  inv[0] = c00 * r;
  inv[1] = (m[2] * m[7] - m[1] * m[8]) * r;
  inv[2] = (m[1] * m[5] - m[2] * m[4]) * r;
  inv[3] = c01 * r;
  inv[4] = (m[0] * m[8] - m[2] * m[6]) * r;
  inv[5] = (m[2] * m[3] - m[0] * m[5]) * r;
  inv[6] = c02 * r;
  inv[7] = (m[1] * m[6] - m[0] * m[7]) * r;
  inv[8] = (m[0] * m[4] - m[1] * m[3]) * r;
  return true;
}

void MagGeometry_Compute(const MagSlot* slots, int n, MagGeometry* out) {
  out->singular = true;
  out->pdop = 0;
  out->dop[0] = out->dop[1] = out->dop[2] = 0;
  out->mean_radius = 0;
  if (n < 1) return;

  float c[3] = {0, 0, 0};
  for (int i = 0; i < n; i++) {
    c[0] += slots[i].x;
    c[1] += slots[i].y;
    c[2] += slots[i].z;
  }
  for (int k = 0; k < 3; k++) c[k] /= (float)n;

  float m[9] = {0};
  double radius_sum = 0;
  for (int i = 0; i < n; i++) {
    float d[3] = {slots[i].x - c[0], slots[i].y - c[1], slots[i].z - c[2]};
    double r = sqrt((double)d[0] * d[0] + (double)d[1] * d[1] + (double)d[2] * d[2]);
    radius_sum += r;
    // A sample sitting on the centroid has no direction; it adds nothing
    // rather than poisoning the matrix with NaN.
    if (r == 0.0) continue;
    float u[3] = {(float)(d[0] / r), (float)(d[1] / r), (float)(d[2] / r)};
    for (int a = 0; a < 3; a++)
      for (int b = 0; b < 3; b++) m[a * 3 + b] += u[a] * u[b];
  }

  float inv[9];
  if (!MagGeometry_Invert3(m, inv)) return;
  // M is a sum of outer products, so a true inverse has a positive diagonal.
  // Directions in one plane (a turn about one axis, a few still positions)
  // leave M singular up to rounding: its "inverse" then holds huge values of
  // either sign, whose square roots would be NaN. Such a matrix is singular.
  for (int k = 0; k < 9; k += 4) {
    if (!(inv[k] > 0.0f) || isinf(inv[k])) return;
  }
  out->singular = false;
  out->pdop = (float)sqrt((double)inv[0] + inv[4] + inv[8]);
  out->dop[0] = (float)sqrt((double)inv[0]);
  out->dop[1] = (float)sqrt((double)inv[4]);
  out->dop[2] = (float)sqrt((double)inv[8]);
  out->mean_radius = (float)(radius_sum / n);
}

bool MagGeometry_IsNovel(const MagSlot* slots, int n, const float raw[3], float cos_limit,
                         float dist_limit) {
  double c[3] = {0, 0, 0};
  int used = 0;
  for (int i = 0; i < n; i++) {
    if (slots[i].x == 0.0f && slots[i].y == 0.0f && slots[i].z == 0.0f) continue;
    c[0] += slots[i].x;
    c[1] += slots[i].y;
    c[2] += slots[i].z;
    used++;
  }
  if (used == 0) return true;
  for (int k = 0; k < 3; k++) c[k] /= used;

  double v[3] = {raw[0] - c[0], raw[1] - c[1], raw[2] - c[2]};
  double vn = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  for (int i = 0; i < n; i++) {
    double u[3] = {slots[i].x - c[0], slots[i].y - c[1], slots[i].z - c[2]};
    double un = sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    double cosine = (v[0] * u[0] + v[1] * u[1] + v[2] * u[2]) / (vn * un);
    double dx = v[0] - u[0], dy = v[1] - u[1], dz = v[2] - u[2];
    double dist = sqrt(dx * dx + dy * dy + dz * dz);
    if (cosine >= cos_limit && dist <= dist_limit) return false;
  }
  return true;
}
