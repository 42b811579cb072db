#ifndef MOTIONLIB_ACCELCALIBRATION_H
#define MOTIONLIB_ACCELCALIBRATION_H

// Accelerometer zero-offset calibration runs of the CAL library: type 0
// (ten samples of a device lying flat) and type 1 (sphere fit over several
// still positions). A finished run is mapped onto the driver's axes, added
// to the offsets the daemon reports as applied, handed to the daemon
// (event 0,2) and, when accepted, stored as element 0.

#include <stdint.h>

#include "MotionTypes.h"

// Called by LibCal_Open after the store is open: keeps the layout (0..7,
// above 7 = identity), clears the run and reports stored offsets through
// Tavi_LibCalHandler(0, 1, ...). The caller resets the stillness detector.
void AccelCal_Init(uint32_t layout);

// Called by LibCal_StartCalibration(0, type). 0 when a type 0 or 1 run was
// started; 1 when a run is in progress (logged) or the type is unknown (the
// unknown run then blocks further starts until AccelCal_Reset).
int AccelCal_StartCalibration(int type);

// Called by LibCal_ResetAccelCalibration: abandons any run.
void AccelCal_Reset(void);

// Called by LibCal_ProcessData(0, ...) after the open and null checks.
// 0 while collecting or idle, 4 when a run finished and the daemon applied
// the result, 1 when the daemon refused it.
int AccelCal_ProcessData(const MotionSample* samples, int count);

// Tuning parameters 0-3 (LibCal_SetParam/GetParam): 0 when the id belongs
// here, 1 otherwise.
int AccelCal_SetParam(int id, float value);
int AccelCal_GetParam(int id, float* value);

#endif
