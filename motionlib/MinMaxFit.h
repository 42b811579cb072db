#ifndef MOTIONLIB_MINMAXFIT_H
#define MOTIONLIB_MINMAXFIT_H

// The min/max magnetometer calibration: offsets are the midpoints of the
// running extremes per axis, gains the half-ranges over the reference radius.
// Min and max only mean the ends of the field's axes when the samples reach
// them, so a result is accepted only when
//   - coverage: on every axis both extremes lie at least MINMAX_MIN_REACH
//     times the radius away from the centre of the sphere fitted (centre and
//     radius free) to the samples; on a sphere that means some sample points
//     within 45 degrees of each end of each axis, and
//   - improvement: the relative spread (standard deviation over mean) of the
//     calibrated field strengths is not larger than that of the raw ones.
// A partly covered sphere fails the first: the samples of a cap, whatever
// its orientation, stay far from the ends of the axes pointing away from it.
// The second guards against a fit that still makes the field strengths
// less uniform. See docs/motion.md.

#include "MagGeometry.h"

#define MINMAX_MIN_REACH 0.7

// Running extremes of the min/max method.
struct MinMaxState {
  float min[3];
  float max[3];
  bool start_over;
};

// What the acceptance rule measured over the samples of one attempt.
struct MinMaxFigures {
  double sphere_radius;  // fitted sphere, µT; 0 when the fit is degenerate
  double sphere_centre[3];
  double reach_low[3];   // (centre - min) over the radius, per axis
  double reach_high[3];  // (max - centre) over the radius
  double raw_spread;     // sd / mean of the raw field strengths
  double cal_spread;     // the same after the candidate calibration
  bool covered;          // every reach >= MINMAX_MIN_REACH
  bool improves;         // cal_spread <= raw_spread
};

// Widens the extremes by slots[0..n-1] (restarting from slot 0 when
// start_over is set) and derives offsets (midpoint) and gains (half-range
// over the reference radius). When the samples do not pass the rule above
// the result is offsets 0 and gains NaN, which the acceptance refuses; the
// extremes are kept either way. `figures` (may be null) receives what was
// measured. Always returns MAG_FIT_DONE.
int MinMax_Fit(MinMaxState* state, const MagSlot* slots, int n, float out[6], MinMaxFigures* figures);

// The rule alone: measures slots[0..n-1] against the extremes in `state` and
// the candidate `cal` (offsets, gains). True when both conditions hold.
bool MinMax_Check(const MinMaxState* state, const MagSlot* slots, int n, const float cal[6],
                  MinMaxFigures* figures);

#endif
