/*
 * Turns one accelerometer/magnetometer pair into heading, pitch and roll. Step low-passes both
 * vectors, RawAngles builds a frame from them and reads off the angles, and Step then blends each
 * angle toward its previous output. The blend weight grows with the time since the last step and
 * with the size of the change. Reset only clears initialised_, so the next Step reseeds the
 * inputs, previous angles and time.
 */
#include "OrientationFilter.h"

#include <math.h>

namespace {

const double kPi = 3.14159265358979323846;
const double kTwoPi = 2 * kPi;
const double kHalfPi = kPi / 2;
const double kEightDeg = 0.13962634;
const double kFourDeg = 0.06981317;
const double kTinyHeading = 0.005235987755982988;  // 0.3°
const double kMinLength = 1e-7;

void Normalise(double v[3]) {
  double n = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (n > kMinLength) {
    v[0] /= n;
    v[1] /= n;
    v[2] /= n;
  }
}

void Cross(const double a[3], const double b[3], double out[3]) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

}  // namespace

void OrientationFilter::RawAngles(const float acc[3], const float mag[3], double out[3]) {
  double b[3] = {acc[0], acc[1], acc[2]};
  double n[3] = {mag[0], mag[1], mag[2]};
  Normalise(b);
  Normalise(n);
  double c[3], d[3];
  // c is perpendicular to both inputs and d to b and c, giving orthonormal columns c, d, b when
  // the inputs are not parallel.
  Cross(n, b, c);
  Normalise(c);
  Cross(b, c, d);
  Normalise(d);
  // Columns c, d, b.
  const double M[9] = {c[0], d[0], b[0], c[1], d[1], b[1], c[2], d[2], b[2]};
  double s = M[5];
  if (s > 1) s = 1;
  if (s < -1) s = -1;
  double roll = asin(s);
  double pitch, heading;
  if (roll > -kHalfPi && roll < kHalfPi) {
    pitch = atan2(-M[2], M[8]);
    heading = atan2(-M[4], -M[3]);
  } else if (roll >= kHalfPi) {
    pitch = 0;
    heading = atan2(-M[0], M[1]);
  } else {
    pitch = 0;
    heading = -atan2(-M[0], M[1]);
  }
  out[0] = heading;
  out[1] = pitch;
  out[2] = roll;
}

void OrientationFilter::Step(const float accel[3], const float mag[3], uint64_t timestamp_ms,
                             float out[3]) {
  const float m_in[3] = {mag[1], mag[0], mag[2]};
  const float a_in[3] = {accel[1], accel[0], accel[2]};
  for (int i = 0; i < 3; i++) {
    if (!initialised_) {
      mag_[i] = m_in[i];
      acc_[i] = a_in[i];
    } else {
      // Each input is smoothed with 0.1 of the new sample; the first step seeds them unfiltered.
      mag_[i] = (float)(0.1 * m_in[i] + 0.9 * mag_[i]);
      acc_[i] = (float)(0.1 * a_in[i] + 0.9 * acc_[i]);
    }
  }
  double raw[3];
  RawAngles(acc_, mag_, raw);

  double t = timestamp_ms / 1000.0;
  double prev[3] = {prev_[0], prev_[1], prev_[2]};
  if (!initialised_) {
    // With the last step treated as 5 s ago, the first weight is w = 5/5.125 ≈ 0.98; prev equal to
    // raw makes each delta 0.
    prev_time_ = t - 5.0;
    for (int i = 0; i < 3; i++) prev[i] = raw[i];
    initialised_ = true;
  }
  double dt = t - prev_time_;
  // w rises with the gap: at 32 Hz, dt = 0.03125 s gives w = 0.03125/0.15625 = 0.2.
  float w = (float)(dt / (dt + 0.125));

  for (int i = 0; i < 3; i++) {
    double delta = raw[i] - prev[i];
    // Unwraps across ±pi: raw 3.0 with prev -3.0 gives delta ≈ -0.28 and prev ≈ 3.28, so the blend
    // moves the short way.
    if (delta > kPi) {
      delta -= kTwoPi;
      prev[i] += kTwoPi;
    } else if (delta < -kPi) {
      delta += kTwoPi;
      prev[i] -= kTwoPi;
    }
    double ad = fabs(delta);
    double weight;
    if (i == 0) {
      if (ad < kEightDeg) {
        // Heading changes under 8° are followed slowly: 4° gives k = 12, so weight w/12; under
        // 0.3° k is 30; from 8° up the full w applies.
        double k = ad < kTinyHeading ? 30.0 : 6.0 * kEightDeg / ad;
        weight = w / k;
      } else {
        weight = w;
      }
    } else {
      weight = ad < kFourDeg ? w / 12.0 : w;
    }
    double v = prev[i] * (1.0 - weight) + raw[i] * weight;
    v = v + kPi;
    // Shifting by pi, reducing modulo 2pi and shifting back maps any blend into [-pi, pi).
    v = v - kTwoPi * floor(v / kTwoPi);
    v = v - kPi;
    // Rounding can land exactly on +pi; keep the half-open range.
    float f = (float)v;
    if (f >= (float)kPi) f = (float)-kPi;
    if (!(f == f)) f = 0.0f;
    out[i] = f;
    prev_[i] = f;
  }
  prev_time_ = t;
}
