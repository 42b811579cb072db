#ifndef DAEMON_DAEMON_H
#define DAEMON_DAEMON_H

// Start-up and the endless sampling cycle of korvod.

// Banner, device open, chip check, library open, then the cycle. Returns -1
// only when the start failed (after closing devices and libraries).
int Daemon_Main();

// Start-up steps; 0 on success, -1 when the start failed (already logged).
int Daemon_Start();

// One cycle: control block, command-service switch, sensor state, waiting
// sequence, sample read and processing, pacing (a cycle whose sample reads
// failed waits before the next try, longer for each failure in a row).
void Daemon_RunCycle();

// Step 8 of the cycle: both samples through both library halves in the fixed
// order (the magnetometer record is calibrated and then averaged in place),
// then the posture and calibrated-data outputs. Caller holds the library lock.
struct MotionSample;
void Daemon_ProcessSamples(MotionSample* accel, MotionSample* mag);

// Closes devices and libraries after a failed start.
void Daemon_Terminate();

#endif  // DAEMON_DAEMON_H
