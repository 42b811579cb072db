/*
 * Tracks tap timing with a three-state machine in TapStep and rate-limits the second-event flag in
 * FlagStep; both take millisecond times and keep only a last reference time.
 */
#include "TapDetector.h"

#include "MotionTypes.h"

namespace {
const int64_t kMinGapMs = 75;
const int64_t kMaxGapMs = 399;
const int64_t kTimeoutMs = 401;
const int64_t kFlagSpacingMs = 101;
}  // namespace

void TapDetector::Init() {
  state_ = 0;
  ref_ = 0;
  last_flag_ = 0;
}

int TapDetector::TapStep(uint8_t status, uint64_t t) {
  bool tap = (status & MOTION_SAMPLE_TAP_FLAG) != 0;
  int64_t since = (int64_t)(t - ref_);
  switch (state_) {
    case 0:
      if (tap) {
        state_ = 2;
        ref_ = t;
      }
      return kTapNone;
    case 2:
      // A second tap at 75 ms or earlier is ignored and keeps the first tap as the reference.
      if (tap && since > kMinGapMs && since <= kMaxGapMs) {
        state_ = 1;
        ref_ = t;
        return kTapDouble;
      }
      if (since < kTimeoutMs) return kTapNone;
      state_ = 0;
      return kTapTimedOut;
    default:
      // The sample that ends the lock-out is not checked for a tap.
      if (since > kMinGapMs) state_ = 0;
      return kTapNone;
  }
}

bool TapDetector::FlagStep(uint8_t status, uint64_t t) {
  if (!(status & MOTION_SAMPLE_SECOND_FLAG)) return false;
  if ((int64_t)(t - last_flag_) < kFlagSpacingMs) return false;
  last_flag_ = t;
  return true;
}
