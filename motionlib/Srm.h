#ifndef MOTIONLIB_SRM_H
#define MOTIONLIB_SRM_H

// Sample-rate manager: turns a raw stream with arbitrary timestamps into
// samples on an exact grid of 1/rate seconds. Mode 0 interpolates linearly
// between the two latest inputs; mode 1 is a first-order predictor with a
// smoothed slope. Output times are always strictly earlier than the latest
// input; the first input (and the first after a gap above 2 s) yields none.

#include <stdint.h>

// One resampled (or resampler input) sample.
struct ResampledSample {
  double t;       // seconds
  float x, y, z;
};

enum SrmMode {
  kSrmInterpolate = 0,
  kSrmPredict = 1,
};

struct SrmState {
  uint32_t rate;      // Hz
  uint32_t mode;      // SrmMode
  double t_last;      // time of the latest input
  double t_next;      // time of the next output
  double t_prev;      // time of the input before the latest (mode 0)
  float estimate[3];  // mode 1
  float slope[3];     // mode 1, units per second
  float previous[3];  // mode 0
  bool started;
};

// Zeroes the state and keeps rate and mode. A null state or mode >= 2 is a
// programming error and stops the process.
void Srm_Init(SrmState* state, uint32_t rate, uint32_t mode);

// Feeds one input; writes at most `max_out` outputs and returns their count.
// Contract for mode 1: never feed an input with the time of the latest one.
int Srm_Process(SrmState* state, const ResampledSample* in, ResampledSample* out, int max_out);

#endif  // MOTIONLIB_SRM_H
