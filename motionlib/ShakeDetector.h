#ifndef MOTIONLIB_SHAKEDETECTOR_H
#define MOTIONLIB_SHAKEDETECTOR_H

// Shake detector: per axis, the deviation from a slow baseline is averaged
// over D samples, passed through an 8-tap derivative-like filter, and a
// filter output beyond 4.5 m/s² starts a 16-output window at whose end the
// sign of the strongest output gives the axis result (1 positive, 2 negative).

#include <stdint.h>

class ShakeDetector {
 public:
  void Init(uint32_t rate_hz, uint32_t axis_mask);
  // One sample; returns the result mask (x bits 0-1, y bits 2-3, z bits 4-5),
  // 0 when no axis finished a window.
  int32_t Step(const float v[3]);

 private:
  struct Axis {
    float baseline;
    float acc;
    int count;
    float hist[8];
    float y;
    float out_hist[16];
    int trigger;
  };
  int AxisStep(Axis* a, float v);

  Axis axis_[3];
  float weight_ = 0;
  int d_ = 1;
  uint32_t mask_ = 0;
};

#endif
