#ifndef MOTIONLIB_PEDOMETER_H
#define MOTIONLIB_PEDOMETER_H

// Threshold pedometer on the norm of 32 Hz accelerometer samples with an
// arming count and a refractory count; reports (step, active) every sample.

#include <stdint.h>

struct PedStepRecord {
  int32_t step;    // 1 on the sample a step was detected
  int32_t active;  // 1 while steps were seen within the last 1.5 s
};

class Pedometer {
 public:
  // rate_hz must be nonzero; sensitivity 0, 1, 2 scale the threshold margin
  // by 1.0, 0.75, 0.5 (anything else 1.0).
  void Init(uint32_t rate_hz, uint32_t sensitivity);
  PedStepRecord Step(uint64_t time_ms, const float accel[3]);
  float threshold() const { return threshold_; }

 private:
  uint32_t rate_ = 0;
  float threshold_ = 0;
  int32_t arming_len_ = 0, refractory_len_ = 0;
  int32_t arming_ = 0, refractory_ = 0;
  uint64_t last_step_ms_ = 0;
  bool step_seen_ = false;
};

#endif
