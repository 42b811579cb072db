#ifndef MOTIONLIB_TAPDETECTOR_H
#define MOTIONLIB_TAPDETECTOR_H

// Timing of the tap and second-event flags that the accelerometer driver
// may set in a sample's status byte: a double tap is a second tap flag
// 76..399 ms after the first; a lone tap times out after 401 ms. The second
// event flag is reported at most once per 101 ms.

#include <stdint.h>

#include "MotionTypes.h"

// What a sample ended: nothing, or the gesture event to report.
enum TapEvent {
  kTapNone = 0,
  kTapTimedOut = kMuiEvtSingleTapTimeout,  // single tap, no second one
  kTapDouble = kMuiEvtDoubleTap,
};

class TapDetector {
 public:
  void Init();
  // Both return whether the sample produced an event.
  int TapStep(uint8_t status, uint64_t t_ms);
  bool FlagStep(uint8_t status, uint64_t t_ms);

 private:
  int state_ = 0;  // 0 idle, 2 first tap seen, 1 lock-out after a double tap
  uint64_t ref_ = 0;
  uint64_t last_flag_ = 0;
};

#endif
