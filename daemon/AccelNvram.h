#ifndef DAEMON_ACCELNVRAM_H
#define DAEMON_ACCELNVRAM_H

// Moves the accelerometer offset calibration between the driver and the
// platform NVRAM (through the vendor library libhwm) and the motion
// library's calibration store: the one-shot calibration measured by libhwm,
// storing offsets computed by the CAL library, the offset request and the
// clearing. All calls use the accelerometer descriptor opened at start-up.
//
// Driver, NVRAM and the library's store are kept in agreement: a change that
// fails after the driver took it puts the driver's previous calibration back,
// and a failure is reported so that the library does not store the change.
// The libhwm sequences are serialised with one another by a lock of their
// own; the one-shot calibration and the clears are called without the library
// lock (a measurement samples for about a second) and the one-shot
// calibration takes the library lock only for its store write.

#include <stdint.h>

#include "MotionTypes.h"

// Command service, "cal" with sensor 0 and type 0 (after
// LibCal_ResetAccelCalibration). 0 on success, 1 on any failure (also when
// only the library's store write failed). The caller must not hold the
// library lock.
int TaviDaemon_LibCalDoSinglePoint(void);

// Tavi_LibCalHandler for sensor 0: event 2 stores new offsets, 3 answers the
// offset request (fills zeros), 0 clears. 0 on success, 1 when the offsets
// or the clear could not be applied to driver and NVRAM.
int _LibCalHandleAccelEvent(int event, void* data);

// Stores offsets (mg) in driver and NVRAM; 0 on success, -1 on the first
// failing libhwm call (logged; the driver keeps its previous calibration).
int _LibCalHandleAccelSaveCaliData(const AccelOffsetRecord* offsets);

// Resets driver calibration and NVRAM; 0, or -3 on failure (logged; the
// driver keeps its previous calibration).
int _LibCalHandleAccelClearCaliData(void);

// Command service, "nvmClear": 0 on success, 1 on failure.
int TaviDaemon_LibCalClearCalibrationData(void);

// Writes the accelerometer accuracy file (3 stored, 2 cleared). 0, or -2
// when the file cannot be opened or closed.
int _LibCalHandleAccelUpdateAccuracyStatus(int value);

#endif
