#ifndef MOTIONLIB_VIRTUALGYRO_H
#define MOTIONLIB_VIRTUALGYRO_H

// Virtual gyroscope of the MUI library: angular rates about the device axes
// (rad/s) synthesised at 64 Hz from accelerometer and magnetometer alone,
// reported as Tavi_LibMuiHandler(4, 8, ...).

#include <stdint.h>

// Called by LibMui_Open: both orientation trackers back to uninitialised,
// histories cleared. The tuning table is not reset.
void VGyro_Init(void);

// Called for every pair leaving the 64 Hz virtual-gyroscope FIFO with the
// accelerometer (m/s²) and calibrated magnetometer (µT) of the same instant
// and the accelerometer's resampled time in seconds. Emits one rate event.
void VGyro_Step(const double accel[3], const double mag[3], double time_s);

// Tuning table ids 11-32 (LibCal_SetParam/GetParam), kept as float64 and
// read back as float32; valid whether or not the library is open. 0 when
// the id belongs here, 1 otherwise.
int VGyro_SetParam(int id, float value);
int VGyro_GetParam(int id, float* value);

#endif
