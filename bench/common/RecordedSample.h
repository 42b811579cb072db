#ifndef BENCH_COMMON_RECORDEDSAMPLE_H
#define BENCH_COMMON_RECORDEDSAMPLE_H

// One cycle of a benchmark's recorded-style trace (accelerometer in m/s²,
// magnetometer in µT), the noise added to it, and how it becomes the
// daemon's two sample records.

#include <stdint.h>

#include "MotionTypes.h"

struct RecordedSample {
  float accel[3];
  float mag[3];
};

// Deterministic noise, so every run of a benchmark sees the same trace.
class TraceNoise {
 public:
  // Uniform in [-amplitude/2, amplitude/2).
  float operator()(float amplitude) {
    state_ = state_ * 1664525u + 1013904223u;
    return amplitude * (static_cast<float>(state_ >> 8) / 16777216.0f - 0.5f);
  }

 private:
  uint32_t state_ = 12345;
};

// Noise-free readings plus noise, accelerometer then magnetometer per axis.
inline RecordedSample RecordReadings(const double accel[3], const double mag[3], float accel_noise,
                                     float mag_noise, TraceNoise* noise) {
  RecordedSample s;
  for (int k = 0; k < 3; ++k) {
    s.accel[k] = static_cast<float>(accel[k]) + (*noise)(accel_noise);
    s.mag[k] = static_cast<float>(mag[k]) + (*noise)(mag_noise);
  }
  return s;
}

// Sets what the daemon's cycle sets in its two records before processing
// them: accelerometer status 0, the axes and the timestamp (ms).
inline void FillSamples(const RecordedSample& s, uint64_t timestamp, MotionSample* accel, MotionSample* mag) {
  accel->acc.status = 0;
  accel->acc.x = s.accel[0];
  accel->acc.y = s.accel[1];
  accel->acc.z = s.accel[2];
  accel->timestamp = timestamp;
  mag->mag.x = s.mag[0];
  mag->mag.y = s.mag[1];
  mag->mag.z = s.mag[2];
  mag->timestamp = timestamp;
}

#endif
