#ifndef DAEMON_LIBADAPTER_H
#define DAEMON_LIBADAPTER_H

// The daemon's side of the motion library: opening and closing both halves
// with the daemon's fixed configurations, and the two callbacks through which
// the library delivers results (declared in MotionLib.h):
//   Tavi_LibCalHandler  calibration events (accelerometer flows, magnetometer
//                       calibration cache and reports)
//   Tavi_LibMuiHandler  orientation and virtual-gyroscope events
// The callbacks run on whichever thread called into the library; callers
// hold the library lock, except for the accelerometer clear (sensor 0,
// event 0), which the command service makes without it: it touches only
// driver and NVRAM.

#include "MotionTypes.h"

// Closes (if open) and opens MUI, then CAL, with the fixed configurations;
// failures are logged only. Without a gyroscope device it tells CAL that the
// gyroscope path is idle. Zeroes the cached magnetometer calibration last.
void _InitLib();
// Closes MUI then CAL if they report themselves open.
void _CloseLib();

// The fixed open configurations.
void LibAdapter_MuiConfig(MuiConfig* config);
void LibAdapter_CalConfig(CalConfig* config);

#endif  // DAEMON_LIBADAPTER_H
