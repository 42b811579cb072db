// CAL half of the motion library: open/close life cycle, dispatch of the
// process, calibration and parameter entries to the accelerometer and
// magnetometer calibration modules, and the stillness detector.

#include <math.h>

#include <atomic>

#include "AccelCalibration.h"
#include "CalNvm.h"
#include "MagCalibration.h"
#include "MotionLib.h"
#include "VirtualGyro.h"

namespace {

// Open flag and the separate flag answered by LibCal_IsOpen.
std::atomic<bool> g_open{false};
// Cleared at the start of close, before the open flag, so IsOpen already answers false while a
// close is still running.
std::atomic<bool> g_is_open_answer{false};

// Stillness detector: motion level and the previous accelerometer record.
double g_motion_level = 0.0;
float g_prev_accel[3] = {0, 0, 0};

void ResetStillness() {
  g_motion_level = 0.0;
  g_prev_accel[0] = g_prev_accel[1] = g_prev_accel[2] = 0;
}

}  // namespace

int LibCal_Open(const CalConfig* config) {
  if (g_open.load()) return kLibAlreadyOpen;
  // Layout 8 is above 7, which AccelLayout maps as the identity.
  const CalConfig defaults = {8, 0};  // identity layout
  const CalConfig& cfg = config != nullptr ? *config : defaults;
  int store = CalNvm_Open();
  // Already open means the MUI half opened the store first; any other failure leaves this half
  // closed, but the calibration modules are still initialised.
  const bool opened = store == kLibOk || store == kLibAlreadyOpen;
  ResetStillness();
  AccelCal_Init(cfg.accelLayout);
  MagCal_Init(cfg.magWord);
  g_open.store(opened);
  g_is_open_answer.store(opened);
  return store;
}

int LibCal_Close() {
  g_is_open_answer.store(false);
  if (!g_open.exchange(false)) return kLibNotOpen;
  return CalNvm_Close();
}

bool LibCal_IsOpen() { return g_is_open_answer.load(); }

int LibCal_ProcessData(int sensor, MotionSample* samples, int count) {
  // Closed, including after a failed store open, gives 1 before samples are checked.
  if (!g_open.load()) return kLibFail;
  if (samples == nullptr) return kLibNullSamples;
  switch (sensor) {
    case kSensorAccel:
      return AccelCal_ProcessData(samples, count);
    case kSensorMag:
      // The magnetometer uses whatever level the most recent UpdateMotionLevel left, so
      // accelerometer batches have to be fed to that call first.
      MagCal_ProcessData(samples, count, g_motion_level);
      return kLibOk;
    default:
      return kLibBadSensor;
  }
}

int LibCal_StartCalibration(int sensor, int type) {
  if (!g_open.load()) return kLibFail;
  switch (sensor) {
    case kSensorAccel:
      return AccelCal_StartCalibration(type);
    case kSensorMag:
      return MagCal_StartCalibration(type);
    default:
      return kLibBadSensor;
  }
}

int LibCal_GetMagStatus(int sensor) {
  // A closed library or a sensor other than the magnetometer reports status 0.
  if (!g_open.load() || sensor != kSensorMag) return 0;
  return MagCal_GetStatus();
}

// Not gated on the open flag.
void LibCal_ResetAccelCalibration() { AccelCal_Reset(); }

int LibCal_UpdateMotionLevel(const MotionSample* samples, int count) {
  if (!g_open.load()) return kLibFail;
  if (samples == nullptr) return kLibNullSamples;
  for (int i = 0; i < count; ++i) {
    const AccelFields& a = samples[i].acc;
    const double dx = static_cast<double>(a.x) - g_prev_accel[0];
    const double dy = static_cast<double>(a.y) - g_prev_accel[1];
    const double dz = static_cast<double>(a.z) - g_prev_accel[2];
    const double d = sqrt(dx * dx + dy * dy + dz * dz);
    // A first-order filter: with a steady change d the level settles at 0.3d / (1 - 0.8) = 1.5d.
    // When the device holds still, the level shrinks by 0.8 per sample, so from 2.94 it drops
    // below the magnetometer's 0.17 after 13 samples.
    g_motion_level = 0.3 * d + 0.8 * g_motion_level;
    g_prev_accel[0] = a.x;
    g_prev_accel[1] = a.y;
    g_prev_accel[2] = a.z;
  }
  return kLibOk;
}

double LibCal_MotionLevel() { return g_motion_level; }

void LibCal_SetGyroIdle(int idle) { MagCal_SetGyroIdle(idle); }

// Ids are offered to accelerometer, magnetometer and gyroscope in turn; the first module that
// accepts wins.
int LibCal_SetParam(int id, float value) {
  if (AccelCal_SetParam(id, value) == kLibOk) return kLibOk;
  if (MagCal_SetParam(id, value) == kLibOk) return kLibOk;
  if (VGyro_SetParam(id, value) == kLibOk) return kLibOk;
  return kLibFail;
}

int LibCal_GetParam(int id, float* value) {
  if (value == nullptr) return kLibFail;
  if (AccelCal_GetParam(id, value) == kLibOk) return kLibOk;
  if (MagCal_GetParam(id, value) == kLibOk) return kLibOk;
  if (VGyro_GetParam(id, value) == kLibOk) return kLibOk;
  return kLibFail;
}
