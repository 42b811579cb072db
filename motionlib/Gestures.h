#ifndef MOTIONLIB_GESTURES_H
#define MOTIONLIB_GESTURES_H

// The accelerometer gesture group of the MUI library: tap and flag-event
// detectors on the raw samples, then (per new sample) the 64 Hz predicting
// resampler feeding the shake detector and the 32 Hz predicting resampler
// feeding the pedometer and the tilt/orientation detector. Events go to
// Tavi_LibMuiHandler with sensor 0.

#include <stdint.h>

#include "MotionTypes.h"

// Called by LibMui_Open with configuration words 4-9 (the 24-byte tilt
// record) and word 10 (pedometer sensitivity). Returns 0, or 9 when the tilt
// record is out of range (the caller then stays closed).
int Gestures_Init(const uint32_t tilt_words[6], uint32_t ped_sensitivity);

// Called first by LibMui_ProcessData(0, ...). Returns 0, or 3 when a
// resampler produced nothing for the batch (the caller ignores it).
int Gestures_ProcessData(const MotionSample* samples, int count);

#endif
