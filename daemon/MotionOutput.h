#ifndef DAEMON_MOTIONOUTPUT_H
#define DAEMON_MOTIONOUTPUT_H

// Turns library results into driver outputs: the posture write (circular
// mean of the last two orientation results, whole degrees, accuracy status),
// the calibrated-data write (17-sample moving average of the calibrated
// magnetometer) and the accuracy status report to the command client.
// Main thread only; fixed static storage.

#include <stdint.h>

#include "MotionTypes.h"

#define ORIENTATION_BUFFER_ENTRIES 3
#define POSTURE_RING_ENTRIES 2
#define MAG_RING_ENTRIES 17

// Zeroes both averaging rings (posture and magnetometer).
void Output_ResetAveraging();

// Orientation results of one MUI processing call.
void Output_ClearOrientations();
// Buffers one result; a fourth one within a call is dropped with
// "WARN: buffers are all used.\n". Returns 0 when buffered, -1 when dropped.
int Output_AddOrientation(const MotionVectorEvent* event);
int Output_OrientationCount();

// Posture write from the newest buffered result (nothing when none).
void Output_Posture();

// Averages the calibrated magnetometer record in place and writes it with
// the accelerometer record's values and the accuracy status.
void Output_CalibratedData(MotionSample* mag, const MotionSample* accel);

// Accuracy report rule, run by every posture output: a status above 1 that
// differs from the last report is reported at once; 0 or 1 only on the 17th
// such output since the last report.
void Output_ReportAccuracy(int status);

// Accuracy last reported to the command client, -1 before any.
int Output_LastReportedAccuracy();

// Back to process-start state (tests).
void Output_ResetAll();

#endif  // DAEMON_MOTIONOUTPUT_H
