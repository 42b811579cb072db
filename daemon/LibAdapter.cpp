/*
 * Connects the two motion-library halves to the daemon. It fills their fixed configurations and
 * reopens both halves, then routes the halves' callbacks by sensor. Magnetometer calibration
 * results are compared with a cached copy, and a result is reported and averaging reset only when
 * it changed. Accelerometer calibration events go to the NVRAM handlers. Virtual-gyroscope rates
 * are scaled and written to the driver, and orientations are collected for output. _InitLib zeroes
 * the cache, so after a reopen a first nonzero result always counts as a change.
 */
#include "LibAdapter.h"

#include <string.h>

#include "AccelNvram.h"
#include "CommandService.h"
#include "DaemonLog.h"
#include "MotionLib.h"
#include "MotionOutput.h"
#include "RepeatedLog.h"
#include "SensorDriver.h"
#include "Truncate.h"

namespace {

// The last reported magnetometer calibration. It is zeroed by _InitLib and copied out on
// kCalEvtMagGetCached.
MagCalData g_cached_mag_cal;

// Expects the first three floats of `b` to be offsets and the next three to be gains. Any
// difference in one of the six values counts as a change.
bool SameCalibration(const MagCalData& a, const float* b) {
  for (int i = 0; i < 3; ++i) {
    if (a.offset[i] != b[i] || a.gain[i] != b[3 + i]) return false;
  }
  return true;
}

int HandleMagEvent(int event, void* data) {
  switch (event) {
    case kCalEvtMagDoneAlt:
    case kCalEvtMagDone: {
      DTRACE("[%s] REP: TAVI_LIB_CAL_DONE\n", "_LibCalHandleMagEvent");
      // A done event without data is accepted and changes nothing.
      if (data == nullptr) return 0;
      const float* values = static_cast<const float*>(data);
      if (SameCalibration(g_cached_mag_cal, values)) {
        DTRACE("[%s] Cali data unchanged...\n", "_LibCalHandleMagEvent");
        return 0;
      }
      // The cache takes sizeof(MagCalData) bytes straight from the event data, so the data must be
      // at least that long.
      memcpy(&g_cached_mag_cal, values, sizeof g_cached_mag_cal);
      Tavi_CommandSendMagCal(2, values);
      // Averaging restarts so output is not averaged across two calibrations.
      Output_ResetAveraging();
      return 0;
    }
    case kCalEvtMagGetCached:
      if (data != nullptr) memcpy(data, &g_cached_mag_cal, sizeof g_cached_mag_cal);
      return 0;
    case kCalEvtMagProgress:
      if (data != nullptr) Tavi_CommandSendCalDebug(2, static_cast<const float*>(data));
      return 0;
    default:
      return 0;
  }
}

}  // namespace

void LibAdapter_MuiConfig(MuiConfig* config) {
  // Zeroes every field that is not set below.
  memset(config, 0, sizeof *config);
  config->unused0 = 50;
  config->unused1 = 0.0762f;
  config->unused2 = 3;
  config->accelWord = 3;
  config->tilt.orientationEnable = 1;
  config->tilt.repeatRateHz = 5;
  config->tilt.flatEnable = 1;
  config->tilt.historyFactor = 1.2f;
  config->tilt.flipTimeLimit = 0.4f;
  config->tilt.flatWeight = 0.7f;
  config->tilt.flipLimit = -0.3f;
  config->pedSensitivity = 0;
  config->magWord = 3;
  config->gyroWord = 0;
}

void LibAdapter_CalConfig(CalConfig* config) {
  config->accelLayout = 3;
  config->magWord = 3;
}

void _InitLib() {
  DTRACE("[%s]\n", "_InitLib");
  MuiConfig mui;
  CalConfig cal;
  LibAdapter_MuiConfig(&mui);
  LibAdapter_CalConfig(&cal);
  // An open half is closed first, so each call to _InitLib starts the half afresh.
  if (LibMui_IsOpen()) {
    DTRACE("[%s] close MUI LIB...\n", "_InitLib");
    int r = LibMui_Close();
    if (r != 0) DLOGE_REPEATED(kRepeatMuiClose, "ERR: fail to close MUI LIB: %d\n", r);
  }
  DTRACE("[%s] open MUI LIB...\n", "_InitLib");
  int r = LibMui_Open(&mui);
  if (r != 0) DLOGE_REPEATED(kRepeatMuiOpen, "ERR: fail to open MUI LIB: %d\n", r);
  if (LibCal_IsOpen()) {
    DTRACE("[%s] close CAL LIB...\n", "_InitLib");
    r = LibCal_Close();
    if (r != 0) DLOGE_REPEATED(kRepeatCalClose, "ERR: fail to close CAL LIB: %d\n", r);
  }
  DTRACE("[%s] open CAL LIB...\n", "_InitLib");
  r = LibCal_Open(&cal);
  // kLibAlreadyOpen is accepted and not logged.
  if (r != 0 && r != kLibAlreadyOpen) DLOGE_REPEATED(kRepeatCalOpen, "ERR: fail to open CAL LIB: %d\n", r);
  // The library counts the gyroscope path as in use until told otherwise and
  // then freezes the compass calibration at its first fit. The cycle reports
  // the gyroscope's state each time; without the device it is idle for good.
  if (Daemon_GyroFd() == -1) LibCal_SetGyroIdle(1);
  memset(&g_cached_mag_cal, 0, sizeof g_cached_mag_cal);
}

void _CloseLib() {
  if (LibMui_IsOpen()) LibMui_Close();
  if (LibCal_IsOpen()) LibCal_Close();
}

int Tavi_LibCalHandler(int sensor, int event, void* data) {
  DTRACE("[%s] sensor %d, event: %d\n", "Tavi_LibCalHandler", sensor, event);
  switch (sensor) {
    case kSensorMag:
      return HandleMagEvent(event, data);
    case kSensorAccel:
      return _LibCalHandleAccelEvent(event, data);
    case kSensorOrientation:
      return 0;
    default:
      // Sensors this handler does not know get 1.
      return 1;
  }
}

int Tavi_LibMuiHandler(int sensor, int event, void* data) {
  DTRACE("[%s] sensor %d, event: %d\n", "Tavi_LibMuiHandler", sensor, event);
  if (sensor == kSensorAccel || sensor == kSensorMag) return 0;  // gestures, pedometer: ignored
  if (sensor == kSensorVirtualGyro) {
    if (event != kMuiEvtVirtualGyro || data == nullptr) return 0;
    const MotionVectorEvent* rate = static_cast<const MotionVectorEvent*>(data);
    DTRACE(">>> vGyro: Rot_X: %f, Rot_Y: %f, Rot_Z: %f\n", rate->v[0], rate->v[1], rate->v[2]);
    // Returns before any driver write, so nothing reaches the driver without a gyroscope device.
    if (Daemon_GyroFd() == -1) return 0;  // no gyroscope: no gyroscope requests at all
    // Each rate is multiplied by 1,000,000 before TruncToInt32, so a rate of 0.25 becomes
    // 250000.0. The fourth word is the magnetometer status from the CAL half.
    const int32_t payload[4] = {TruncToInt32(rate->v[0] * 1000000.0f), TruncToInt32(rate->v[1] * 1000000.0f),
                                TruncToInt32(rate->v[2] * 1000000.0f), LibCal_GetMagStatus(kSensorMag)};
    Driver_WriteGyroData(payload);
    return 0;
  }
  if (sensor == kSensorOrientation) {
    if (event != kMuiEvtOrientation || data == nullptr) return 0;
    const MotionVectorEvent* o = static_cast<const MotionVectorEvent*>(data);
    DTRACE(">>> Heading: %f, Pitch: %f, Roll: %f\n", o->v[0], o->v[1], o->v[2]);
    Output_AddOrientation(o);
    return 0;
  }
  // Sensors other than the four handled above get 1.
  return 1;
}
