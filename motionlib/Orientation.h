#ifndef MOTIONLIB_ORIENTATION_H
#define MOTIONLIB_ORIENTATION_H

// E-compass of the MUI library: heading, pitch and roll (radians) from one
// resampled accelerometer/magnetometer pair, smoothed with change-adaptive
// weights, reported as Tavi_LibMuiHandler(5, 9, ...).

#include <stdint.h>

// Called by LibMui_Open: the next step starts a fresh filter.
void Orientation_Init(void);

// Called for every pair leaving the 32 Hz e-compass FIFO: accelerometer
// (m/s²) and calibrated magnetometer (µT) of the same instant, and the
// accelerometer's time in ms (resampled seconds × 1000, truncated). Emits
// one orientation event.
void Orientation_Step(const float accel[3], const float mag[3], uint64_t timestamp_ms);

#endif
