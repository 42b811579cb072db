#ifndef MOTIONLIB_MAGCALIBRATION_H
#define MOTIONLIB_MAGCALIBRATION_H

// Magnetometer hard/soft-iron calibration of the CAL library: corrects every
// raw sample with the current offsets and gains, rates the corrected field
// (accuracy 0..3), collects well-spread raw samples of the moving device and,
// once their geometry is good enough, fits a new calibration (ellipsoid fit or
// min/max), hands it to the daemon (event 2,2) and stores it as element 2.
// All state is static; nothing allocates.

#include <stdint.h>

#include "MotionTypes.h"

// Called by LibCal_Open after the calibration store is open. The
// configuration word is kept without effect. Resets every field, the tuning
// parameters 4-10 and both methods, then loads the stored calibration
// (element 2), which reports it through Tavi_LibCalHandler(2, 2, ...).
void MagCal_Init(uint32_t config_word);

// Called by LibCal_StartCalibration(2, type): type 2 selects and re-arms the
// min/max method, type 3 the ellipsoid fit. Returns 0, or 1 for other types.
// The collected samples are kept.
int MagCal_StartCalibration(int type);

// Called by LibCal_ProcessData(2, ...) once the open and null checks passed.
// Calibrates the records in place; `motion_level` is the stillness detector's
// current level (LibCal_UpdateMotionLevel). Always returns 0.
int MagCal_ProcessData(MotionSample* samples, int count, double motion_level);

// Accuracy status 0..3 for LibCal_GetMagStatus(2).
int MagCal_GetStatus(void);

// Called by LibCal_SetGyroIdle: nonzero = gyroscope path idle, which also
// releases a frozen calibration; 0 = in use.
void MagCal_SetGyroIdle(int idle);

// Tuning parameters 4-10 (LibCal_SetParam/GetParam). 0 when the id belongs
// here, 1 otherwise.
int MagCal_SetParam(int id, float value);
int MagCal_GetParam(int id, float* value);

#endif
