#ifndef MOTIONLIB_PARAMTABLE_H
#define MOTIONLIB_PARAMTABLE_H

// What each tuning parameter 0-32 (LibCal_SetParam / LibCal_GetParam) is:
// name, unit, default and the values that make sense for it. One table for
// the command service's range check, korvoctl's "help params" and the docs;
// the defaults are the library's own (motionlib_core_test compares them with
// what LibCal_GetParam answers at process start).
//
// Header only, so code that speaks the library's protocol without linking it
// (the command service, korvoctl) can use it.

#include <math.h>

struct MotionParamInfo {
  int id;
  const char* name;
  const char* unit;  // "" for a plain number
  float default_value;
  // Accepted values: min <= v <= max, or min < v when min_open. An
  // unbounded side is -HUGE_VAL / HUGE_VAL.
  double min;
  double max;
  bool min_open;
  const char* note;  // how the library uses values; "" when nothing to add
};

constexpr int kMotionParamCount = 33;

// Entries in id order: kMotionParams[i].id == i.
static const MotionParamInfo kMotionParams[kMotionParamCount] = {
    {0, "stillness limit (sd of the accelerometer norm)", "m/s2", 0.1f, 0, HUGE_VAL, false,
     "reset to the default when a multi-position run starts"},
    {1, "stillness window", "s", 0.4f, -HUGE_VAL, HUGE_VAL, false,
     "used clamped to 0.02-1 s; reset when a multi-position run starts"},
    {2, "minimum time between accepted positions", "s", 0.5f, 0, HUGE_VAL, false,
     "reset when a multi-position run starts"},
    {3, "determinant threshold of the position solve", "", 1200.0f, 0, HUGE_VAL, false,
     "reset when a multi-position run starts"},
    {4, "minimum mean radius of the sample cloud", "uT", 23.233608f, 0, HUGE_VAL, false,
     "reset when the library opens"},
    {5, "magnitude tolerance", "fraction", 0.1f, 0, HUGE_VAL, false, "reset when the library opens"},
    {6, "dilution-of-precision acceptance threshold", "", 0.35f, 0, HUGE_VAL, false,
     "reset when the library opens; shrinks after each accepted fit"},
    {7, "magnitude-noise limit", "uT", 2.0f, 0, HUGE_VAL, false, "reset when the library opens"},
    {8, "cosine limit of the novelty test", "cosine", 0.9848f, -1, 1, false,
     "reset when the library opens"},
    {9, "distance limit of the novelty test", "uT", 4.1488585f, 0, HUGE_VAL, false,
     "reset when the library opens"},
    {10, "decimation rate", "Hz", 32.0f, 0, HUGE_VAL, true, "reset when the library opens"},
    {11, "virtual gyro: turn threshold", "deg/s", 15.0f, -HUGE_VAL, HUGE_VAL, false, ""},
    {12, "virtual gyro: fast-turn threshold", "deg/s", 80.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {13, "virtual gyro: spin-up factor", "", 1.1f, -HUGE_VAL, HUGE_VAL, false,
     "above 1000 a fixed 1.3 is used"},
    {14, "virtual gyro: spin-up damping when disturbed", "fraction", 0.5f, -HUGE_VAL, HUGE_VAL, false,
     ""},
    {15, "virtual gyro: table position 12", "", 10.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {16, "virtual gyro: table position 13", "", 15.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {17, "virtual gyro: table position 5", "", 6.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {18, "virtual gyro: force state 3", "", 0.0f, -HUGE_VAL, HUGE_VAL, false,
     "a value whose ceiling is 1 forces state 3"},
    {19, "virtual gyro: table position 8", "", 6.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {20, "virtual gyro: accel+mag tracker gain", "", 0.07f, -HUGE_VAL, HUGE_VAL, false, ""},
    {21, "virtual gyro: magnetic tracker gain", "", 0.07f, -HUGE_VAL, HUGE_VAL, false, ""},
    {22, "virtual gyro: carry-over weight", "", 0.93f, -HUGE_VAL, HUGE_VAL, false, ""},
    {23, "virtual gyro: table position 3", "", 0.07f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {24, "virtual gyro: table position 4", "", 0.07f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {25, "virtual gyro: carry-over band", "deg/s", 23.0f, -HUGE_VAL, HUGE_VAL, false, ""},
    {26, "virtual gyro: table position 16", "", 0.02f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {27, "virtual gyro: table position 17", "", 0.02f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {28, "virtual gyro: table position 18", "", 10.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {29, "virtual gyro: table position 19", "", 1.0f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
    {30, "virtual gyro: spin-up ratio", "", 1.2f, -HUGE_VAL, HUGE_VAL, false, ""},
    {31, "virtual gyro: spin-up margin", "rad/s", 0.1f, -HUGE_VAL, HUGE_VAL, false, ""},
    {32, "virtual gyro: table position 22", "", 0.1f, -HUGE_VAL, HUGE_VAL, false,
     "not used by this estimator"},
};

// The parameter `id`, or null outside 0-32.
inline const MotionParamInfo* MotionParam_Find(int id) {
  return id >= 0 && id < kMotionParamCount ? &kMotionParams[id] : nullptr;
}

// True when `value` is one the parameter accepts (always for ids outside
// the table: the library answers those itself).
inline bool MotionParam_InRange(int id, double value) {
  const MotionParamInfo* p = MotionParam_Find(id);
  if (p == nullptr) return true;
  if (p->min_open ? !(value > p->min) : !(value >= p->min)) return false;
  return value <= p->max;
}

#endif  // MOTIONLIB_PARAMTABLE_H
