#ifndef MOTIONLIB_MOTIONLIB_H
#define MOTIONLIB_MOTIONLIB_H

// Public entries of the motion library. Two halves with their own open/close
// life cycle: CAL (accelerometer and magnetometer calibration, stillness
// detector, calibration store) and MUI (resampling, e-compass orientation,
// virtual gyroscope, pedometer and gestures).
//
// The library owns no thread, timer or allocation. Results leave it only
// through the two callbacks below, which the host program provides and which
// run synchronously inside the entry that caused them. The library is not
// re-entrant: a host calling it from more than one thread serialises the
// calls itself.
//
// Every entry returns a MotionResult code (MotionTypes.h) unless stated.

#include <stdint.h>

#include "CalNvm.h"
#include "LibLog.h"
#include "MotionTypes.h"

// ---- CAL half.

// 6 if already open. Otherwise opens the calibration store and initialises
// the accelerometer and magnetometer calibration. Returns the store's result
// unchanged: 0 and 6 (store already opened by MUI) both mean "open".
int LibCal_Open(const CalConfig* config);
// Clears the open flag first; 7 if not open; else the store's close result.
int LibCal_Close();
bool LibCal_IsOpen();
// sensor 0: accelerometer calibration step (4 when a run finished and the
// host applied the result, 1 when the host refused it, else 0).
// sensor 2: magnetometer path; calibrates the records in place; 0.
// 1 not open, 3 null samples, 2 any other sensor.
int LibCal_ProcessData(int sensor, MotionSample* samples, int count);
// sensor 0: type 0 flat run, type 1 multi-position run (1 if a run is in
// progress or for other types). sensor 2: method 2 min/max, 3 ellipsoid.
int LibCal_StartCalibration(int sensor, int type);
// Magnetometer accuracy 0..3 when open and sensor is 2; otherwise 0.
int LibCal_GetMagStatus(int sensor);
// Abandons any accelerometer run.
void LibCal_ResetAccelCalibration();
// Stillness detector over accelerometer records; returns 0.
int LibCal_UpdateMotionLevel(const MotionSample* samples, int count);
// Nonzero: gyroscope path idle (also releases a frozen magnetometer
// calibration); 0: gyroscope in use.
void LibCal_SetGyroIdle(int idle);
// Current motion level of the stillness detector (still while < 0.17).
double LibCal_MotionLevel();
// Tuning parameters by id (0-3 accelerometer, 4-10 magnetometer, 11-32
// virtual gyroscope). 1 for unknown ids. Work whether or not open.
int LibCal_SetParam(int id, float value);
int LibCal_GetParam(int id, float* value);

// ---- MUI half.

// 6 if already open; 9 (and stays closed) for an out-of-range tilt record.
// Opens the store (result ignored) and initialises every detector, resampler
// and FIFO.
int LibMui_Open(const MuiConfig* config);
// Clears the open flag first; 7 if not open; else the store's close result.
int LibMui_Close();
bool LibMui_IsOpen();
// sensor 0: gesture, e-compass and virtual-gyroscope feeds; sensor 2:
// e-compass and virtual-gyroscope feeds (pass calibrated records); sensor 3:
// accepted, no effect. 1 not open, 3 null samples, 2 other sensors.
int LibMui_ProcessData(int sensor, MotionSample* samples, int count);

// ---- Provided by the host program.

// (sensor, event, data) as listed in MotionTypes.h. 0 means accepted.
int Tavi_LibCalHandler(int sensor, int event, void* data);
int Tavi_LibMuiHandler(int sensor, int event, void* data);

#endif  // MOTIONLIB_MOTIONLIB_H
