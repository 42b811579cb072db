#ifndef BENCH_COMMON_MOTIONREADINGS_H
#define BENCH_COMMON_MOTIONREADINGS_H

// Noise-free accelerometer and magnetometer readings of a handset held at a
// given heading, pitch and roll (radians), for the benchmarks' recorded
// traces. Gravity is 9.8017 m/s² plus `vertical` (a walk's bounce); the earth
// field is 45 µT with 60° inclination, distorted by per-axis soft-iron gains
// and hard-iron offsets.

#include <math.h>

inline void MotionReadings(double h, double p, double r, double vertical, const double hard[3],
                           const double soft[3], double accel[3], double mag[3]) {
  double ch = cos(h), sh = sin(h), cp = cos(p), sp = sin(p), cr = cos(r), sr = sin(r);
  // Device-to-world C = Rz(-h) Rx(p) Ry(r); readings are Cᵀ·v.
  double C[9] = {ch * cr + sh * sp * sr, sh * cp, ch * sr - sh * sp * cr,
                 -sh * cr + ch * sp * sr, ch * cp, -sh * sr - ch * sp * cr,
                 -cp * sr, sp, cp * cr};
  double g[3] = {0, 0, 9.8017 + vertical};
  double b[3] = {0, 45.0 * cos(1.047), -45.0 * sin(1.047)};
  for (int k = 0; k < 3; ++k) {
    accel[k] = C[k] * g[0] + C[3 + k] * g[1] + C[6 + k] * g[2];
    mag[k] = soft[k] * (C[k] * b[0] + C[3 + k] * b[1] + C[6 + k] * b[2]) + hard[k];
  }
}

#endif
