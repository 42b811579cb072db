#ifndef MOTIONLIB_ORIENTATIONFILTER_H
#define MOTIONLIB_ORIENTATIONFILTER_H

// The e-compass computation: tilt-compensated heading, pitch and roll from
// one accelerometer/magnetometer pair, low-passed inputs and change-adaptive
// smoothing of the angles (small heading changes are followed slowly, large
// ones at once).

#include <stdint.h>

class OrientationFilter {
 public:
  void Reset() { initialised_ = false; }
  // out = heading, pitch, roll in radians, each in [-pi, pi).
  void Step(const float accel[3], const float mag[3], uint64_t timestamp_ms, float out[3]);

  // Raw angles (heading, pitch, roll) of the frame spanned by two vectors,
  // without smoothing; inputs already in the filter's exchanged axis order.
  static void RawAngles(const float acc_xy_swapped[3], const float mag_xy_swapped[3], double out[3]);

 private:
  bool initialised_ = false;
  float mag_[3] = {0, 0, 0};
  float acc_[3] = {0, 0, 0};
  float prev_[3] = {0, 0, 0};
  double prev_time_ = 0;
};

#endif
