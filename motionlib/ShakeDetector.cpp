/*
 * Reports shakes per enabled axis. Step passes each axis in mask_ to AxisStep, which keeps that
 * axis's baseline, averaging, filter history and trigger window, and Step packs two result bits
 * per axis.
 */
#include "ShakeDetector.h"

#include <math.h>
#include <string.h>

namespace {
const float kCoeff[8] = {-0.25f, -0.75f, -1.0f, -1.0f, 1.0f, 1.0f, 0.75f, 0.25f};
const float kTriggerLevel = 4.5f;
const int kWindow = 16;
}  // namespace

void ShakeDetector::Init(uint32_t rate_hz, uint32_t axis_mask) {
  memset(axis_, 0, sizeof(axis_));
  weight_ = rate_hz ? 0.5f / (float)rate_hz : 0.0f;
  // D is rate/32 rounded, so there is one filter output per 32 Hz interval; 64 Hz gives 2.
  d_ = (int)floor(rate_hz / 32.0 + 0.5);
  if (d_ < 1) d_ = 1;
  mask_ = axis_mask;
}

int ShakeDetector::AxisStep(Axis* a, float v) {
  a->baseline = v * weight_ + a->baseline * (1.0f - weight_);
  a->acc += v - a->baseline;
  if (++a->count < d_) return 0;
  memmove(a->hist, a->hist + 1, 7 * sizeof(float));
  a->hist[7] = a->acc / (float)d_;
  a->acc = 0;
  a->count = 0;
  float y = 0;
  for (int i = 0; i < 8; i++) y += kCoeff[i] * a->hist[i];
  y *= 0.125f;
  a->y = y;
  memmove(a->out_hist, a->out_hist + 1, (kWindow - 1) * sizeof(float));
  a->out_hist[kWindow - 1] = y;

  if (a->trigger > 0) {
    // The triggering output opens the window; after 15 more, out_hist holds all 16 outputs,
    // including it.
    if (++a->trigger < kWindow) return 0;
    a->trigger = 0;
    float best = 0;
    for (int i = 0; i < kWindow; i++)
      if (fabsf(a->out_hist[i]) > fabsf(best)) best = a->out_hist[i];
    return best > 0 ? 1 : 2;
  }
  if (fabsf(y) > kTriggerLevel) a->trigger = 1;
  return 0;
}

int32_t ShakeDetector::Step(const float v[3]) {
  int32_t result = 0;
  for (int k = 0; k < 3; k++) {
    if (!(mask_ & (1u << k))) continue;
    result |= AxisStep(&axis_[k], v[k]) << (2 * k);
  }
  return result;
}
