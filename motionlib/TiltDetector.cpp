/*
 * Derives orientation and flat-flip events from accelerometer samples. Step low-passes gravity and
 * classifies it into a class and face. It reports a pair once it has been unchanged for over 0.3
 * s, either on change or at repeatRateHz. FlatStep, on every cycle_-th sample, watches the raw
 * direction for flips. Init must precede Step.
 */
#include "TiltDetector.h"

#include <math.h>
#include <string.h>

#include "LibLog.h"

namespace {
const float kPi = 3.14159265f;
const float kTimeConstant = 10.0f;  // s
const float kStableTime = 0.3f;     // s
const float kFlipTimerStep = 0.2f;
const float kFlipTimerCap = 10.0f;
}  // namespace

bool TiltDetector::Valid(const TiltConfig& c) {
  return c.historyFactor >= 0.6f && c.historyFactor <= 1.5f && c.flipTimeLimit >= 0.1f &&
         c.flipTimeLimit <= 2.0f && c.flatWeight >= 0.3f && c.flatWeight <= 1.0f &&
         c.flipLimit >= -0.5f && c.flipLimit <= 0.0f;
}

void TiltDetector::Init(const TiltConfig& c, uint32_t rate_hz) {
  cfg_ = c;
  rate_ = (float)rate_hz;
  float dt = 1.0f / rate_;
  // At 32 Hz the weight is 0.03125/10.03125 ≈ 0.0031 per sample.
  lp_weight_ = dt / (kTimeConstant + dt);
  started_ = false;
  memset(g_, 0, sizeof(g_));
  // Valid factors from 0.6 to 1.5 give 3 to 7 history entries.
  hist_len_ = (int)(c.historyFactor * 5.0f);
  if (hist_len_ < 1) hist_len_ = 1;
  if (hist_len_ > TILT_MAX_HISTORY) hist_len_ = TILT_MAX_HISTORY;
  // At 32 Hz, FlatStep acts on every 7th sample.
  cycle_ = (int)((rate_hz + 4) / 5);
  cycle_count_ = 0;
  memset(dir_, 0, sizeof(dir_));
  memset(hist_, 0, sizeof(hist_));
  flip_timer_ = 0;
  cls_ = face_ = 0;
  rep_cls_ = rep_face_ = -1;
  stable_ = 0;
  repeat_ = 0;
}

// Every cycle_-th sample: low-passes the unit direction and compares it with
// the oldest of the history; a reversal after the flip time limit is a flip.
bool TiltDetector::FlatStep(const float a[3]) {
  if (++cycle_count_ < cycle_) return false;
  cycle_count_ = 0;
  float n = sqrtf(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]);
  if (n <= 1e-6f) return false;
  for (int i = 0; i < 3; i++) dir_[i] += cfg_.flatWeight * (a[i] / n - dir_[i]);
  const float* oldest = hist_[hist_len_ - 1];
  float dot = dir_[0] * oldest[0] + dir_[1] * oldest[1] + dir_[2] * oldest[2];
  bool flip = false;
  // The history starts zeroed, so dot is 0 and, with flipLimit at most 0, no flip happens until
  // the oldest entry has been filled.
  if (dot < cfg_.flipLimit && flip_timer_ > cfg_.flipTimeLimit) {
    // Refilling the whole history with the new direction keeps the same reversal from counting
    // again.
    for (int k = 0; k < hist_len_; k++) memcpy(hist_[k], dir_, sizeof(dir_));
    flip_timer_ = 0;
    flip = true;
  } else {
    memmove(hist_[1], hist_[0], (hist_len_ - 1) * sizeof(hist_[0]));
    memcpy(hist_[0], dir_, sizeof(dir_));
  }
  flip_timer_ += kFlipTimerStep;
  if (flip_timer_ > kFlipTimerCap) flip_timer_ = kFlipTimerCap;
  return flip;
}

void TiltDetector::Step(const float a[3], TiltEvents* ev) {
  memset(ev, 0, sizeof(*ev));
  const float in[3] = {a[0], -a[1], -a[2]};
  for (int i = 0; i < 3; i++) g_[i] = started_ ? g_[i] + lp_weight_ * (in[i] - g_[i]) : in[i];
  started_ = true;
  // Device-axis gravity from the low-passed estimate.
  const float x = g_[0], y = -g_[1], z = -g_[2];
  float tilt_y = atan2f(fabsf(y), fabsf(z));                    // away from flat about x
  float tilt_x = atanf(fabsf(x) / fmaxf(sqrtf(y * y + z * z), 1e-6f));  // about y
  LibLog(3, kLogModAccelCal, "Tilt,%f,%f,%f,%f,%f,%f,%f", a[0], a[1], a[2], x, y, z,
         tilt_x + tilt_y);

  bool flip = cfg_.flatEnable ? FlatStep(a) : false;
  // Starting from the current class, a flat reading keeps the last tilted class and changes only
  // the face.
  int32_t cls = cls_, face;
  if (tilt_x + tilt_y > kPi / 4) {
    face = 0;
    if (fabsf(x) > fabsf(y)) cls = x < 0 ? 2 : 3;
    else cls = y < 0 ? 1 : 0;
    if (flip) {
      ev->flat = true;
      ev->flat_code = 0;
    }
  } else {
    face = z > 0 ? 1 : 2;
    if (flip) {
      ev->flat = true;
      ev->flat_code = z > 0 ? 2 : 1;
    }
  }

  if (cls != cls_ || face != face_) {
    stable_ = 0;
    cls_ = cls;
    face_ = face;
  } else {
    // At 32 Hz the sum passes 0.3 s on the tenth unchanged sample after a change (10/32 = 0.3125).
    stable_ += 1.0f / rate_;
  }
  bool changed = false;
  if (stable_ > kStableTime && (cls_ != rep_cls_ || face_ != rep_face_)) {
    rep_cls_ = cls_;
    rep_face_ = face_;
    changed = true;
  }
  // Flat results are already set in ev, so they are delivered even before any pair has been
  // reported.
  if (!cfg_.orientationEnable || rep_cls_ < 0) return;
  bool send = false;
  if (cfg_.repeatRateHz > 0) {
    repeat_ += 1.0f / rate_;
    // The 0.005 s slack lets accumulated float rounding still fire on schedule: at 32 Hz and 4 Hz,
    // 8 samples sum to 0.25.
    if (repeat_ + 0.005f > 1.0f / cfg_.repeatRateHz) {
      repeat_ = 0;
      send = true;
    }
  } else {
    send = changed;
  }
  if (send) {
    ev->orientation = true;
    ev->cls = rep_cls_;
    ev->face = rep_face_;
  }
}
