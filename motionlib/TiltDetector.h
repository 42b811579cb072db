#ifndef MOTIONLIB_TILTDETECTOR_H
#define MOTIONLIB_TILTDETECTOR_H

// Tilt/orientation detector on 32 Hz accelerometer samples: a slow gravity
// estimate gives the orientation class (portrait/landscape and their
// reverses) or, near flat, the face (up/down); a flat detector watches for
// flips of the direction. A (class, face) pair stable for 0.3 s becomes the
// reported one.

#include <stdint.h>

#include "MotionTypes.h"

#define TILT_MAX_HISTORY 8

struct TiltEvents {
  bool orientation;  // send event 0 with (cls, face)
  int32_t cls;
  int32_t face;
  bool flat;         // send event 1 with flat_code
  int32_t flat_code;
};

class TiltDetector {
 public:
  // false when a value of the record is out of range.
  static bool Valid(const TiltConfig& c);
  void Init(const TiltConfig& c, uint32_t rate_hz);
  void Step(const float a[3], TiltEvents* ev);

 private:
  bool FlatStep(const float a[3]);

  TiltConfig cfg_;
  float rate_ = 32;
  float lp_weight_ = 0;
  bool started_ = false;
  float g_[3] = {0, 0, 0};  // low-passed (x, -y, -z)
  int hist_len_ = 1;
  int cycle_ = 7;
  int cycle_count_ = 0;
  float dir_[3] = {0, 0, 0};
  float hist_[TILT_MAX_HISTORY][3];
  float flip_timer_ = 0;
  int32_t cls_ = 0, face_ = 0;
  int32_t rep_cls_ = -1, rep_face_ = -1;
  float stable_ = 0;
  float repeat_ = 0;
};

#endif
