/*
 * Counts steps from the accelerometer norm. Init derives the threshold and sample counts from rate
 * and sensitivity. Each Step checks one sample and reports a step, and whether one happened within
 * 1501 ms.
 */
#include "Pedometer.h"

#include <math.h>

#include "LibAssert.h"
#include "LibLog.h"
#include "MotionTypes.h"

namespace {
const double kActiveWindowMs = 1501;
}

void Pedometer::Init(uint32_t rate_hz, uint32_t sensitivity) {
  LIB_ASSERT(rate_hz != 0, "lib_mui/ped/ped_if", 109);
  float factor = sensitivity == 1 ? 0.75f : sensitivity == 2 ? 0.5f : 1.0f;
  rate_ = rate_hz;
  int32_t period = (int32_t)(1000 / rate_hz);
  if (period < 1) period = 1;  // rates above 1 kHz: one-millisecond period
  // At 32 Hz the period is 31 ms, giving refractory 230/31 + 1 = 8 samples and arming 60/31 = 1.
  refractory_len_ = (period + 199) / period + 1;
  arming_len_ = (period + 29) / period;
  threshold_ = (float)(9.8016996383667 + factor * 2.2);
  arming_ = 0;
  refractory_ = 0;
  last_step_ms_ = 0;
  step_seen_ = false;
  LibLog(2, kLogModPedometer, "Ped sensitivity: %i Threshold: %f", (int)sensitivity, threshold_);
}

PedStepRecord Pedometer::Step(uint64_t time_ms, const float a[3]) {
  double m = sqrt((double)a[0] * a[0] + (double)a[1] * a[1] + (double)a[2] * a[2]);
  bool step = false;
  // Any sample during refractory takes the else branch, so refractory counts down once per sample;
  // with arming 1, a below-threshold sample followed by one above gives a step.
  if (m > threshold_ && refractory_ == 0) {
    if (arming_ == 1) {
      step = true;
      refractory_ = refractory_len_;
    } else if (arming_ > 1) {
      arming_--;
    } else {
      arming_ = 1;
    }
  } else {
    arming_ = arming_len_;
    if (refractory_ > 0) refractory_--;
  }
  PedStepRecord rec;
  rec.step = step ? 1 : 0;
  if (step) {
    last_step_ms_ = time_ms;
    step_seen_ = true;
    rec.active = 1;
  } else {
    rec.active = (step_seen_ && time_ms >= last_step_ms_ &&
                  (double)(time_ms - last_step_ms_) < kActiveWindowMs)
                     ? 1
                     : 0;
  }
  return rec;
}
