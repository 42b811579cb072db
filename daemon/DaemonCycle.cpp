// The endless sampling cycle of korvod: control block, command-service
// switch, sensor state, waiting sequence, one accelerometer and one
// magnetometer sample through both library halves, outputs, pacing.
// Nothing here allocates.

#include <string.h>
#include <sys/time.h>
#include <time.h>

#include "CommandService.h"
#include "Daemon.h"
#include "DaemonLog.h"
#include "LibAdapter.h"
#include "LibraryBackend.h"
#include "LibraryLock.h"
#include "MonotonicClock.h"
#include "MotionLib.h"
#include "MotionOutput.h"
#include "RepeatedLog.h"
#include "SensorDriver.h"

namespace {

// The two sample records live for the whole loop; a cycle whose reads fail
// leaves them as they were.
MotionSample g_accel;
MotionSample g_mag;

const int32_t kMinDelayMs = 10;

// Consecutive cycles that got no sample pair, and the longest wait between
// two tries of a failing driver.
int g_failed_cycles = 0;
const int64_t kMaxRetryMs = 1000;

// The command-service thread ends on its own only when its socket or bind
// failed. While control word 2 still asks for the service the cycle starts it
// again: 1 s after the last start, then twice as long after every further
// attempt, at most 32 s apart.
const int64_t kServiceRetryMs = 1000;
const int kServiceRetryDoublings = 5;
int g_service_restarts = 0;
int64_t g_service_started_ms = 0;

void StartService() {
  Tavi_CommandStart(0);
  g_service_started_ms = MonotonicMs();
}

void SwitchCommandService(bool wanted) {
  if (wanted && !Daemon_ServiceRunning()) {
    g_service_restarts = 0;
    StartService();
    Daemon_SetServiceRunning(true);
  } else if (!wanted && Daemon_ServiceRunning()) {
    Tavi_CommandClose();
    Daemon_SetServiceRunning(false);
  } else if (wanted && !Tavi_CommandIsRunning()) {
    const int doublings =
        g_service_restarts < kServiceRetryDoublings ? g_service_restarts : kServiceRetryDoublings;
    if (MonotonicMs() - g_service_started_ms < (kServiceRetryMs << doublings)) return;
    ++g_service_restarts;
    DLOGE("ERR: command service ended; restarting it (attempt %d)\n", g_service_restarts);
    StartService();
  }
}

void ApplyControlBlock(const int32_t block[CONTROL_BLOCK_WORDS]) {
  Daemon_SetDelayMs(block[0] < kMinDelayMs ? kMinDelayMs : block[0]);
  Daemon_SetDebugFlags(static_cast<uint32_t>(block[1]));
  SwitchCommandService(block[2] != 0);
  Daemon_SetPacingMode(block[3]);
}

void _CheckSensorsState() {
  uint32_t status = 0;
  if (Daemon_MagFd() != -1) {
    int16_t flag = 0;
    Driver_GetMagFlag(&flag);
    if (flag != 0) status |= DAEMON_STATUS_MAG;
    flag = 0;
    Driver_GetOrientationFlag(&flag);
    if (flag != 0) status |= DAEMON_STATUS_ORIENT;
  }
  if (Daemon_GyroFd() != -1) {
    int16_t flag = 0;
    Driver_GetGyroFlag(&flag);
    LibraryLockGuard lock;
    if (flag != 0) {
      status |= DAEMON_STATUS_ORIENT;
      LibCal_SetGyroIdle(0);
    } else {
      LibCal_SetGyroIdle(1);
    }
  }
  Daemon_SetSensorStatus(status);
  DTRACE("[%s] s_nSensorStatus: %X\n", "_CheckSensorsState", status);
}

// Nothing enabled: report waiting, block until the driver reports an enabled
// sensor, report running, re-initialise the driver and restart the library.
// The library lock is not held while blocking, so commands keep working.
void WaitForEnable() {
  DTRACE("waiting for Mag sensor or Orientation sensor to be enabled...\n");
  Tavi_CommandSendStatus(0, Output_LastReportedAccuracy());
  Driver_WaitOpenStatus();
  Tavi_CommandSendStatus(1, Output_LastReportedAccuracy());
  Driver_MagInit();
  LibraryLockGuard lock;
  _InitLib();
  Output_ResetAveraging();
}

uint64_t Milliseconds(const struct timeval& tv) {
  return static_cast<uint64_t>(tv.tv_sec) * 1000u + static_cast<uint64_t>(tv.tv_usec) / 1000u;
}

// Reads and parses one sample of each sensor. False when a read failed
// (logged); the records then keep their previous values.
bool _ProcessSensorsData() {
  DTRACE("[%s]\n", "_ProcessSensorsData");
  char mag_text[DRIVER_TEXT_SIZE];
  char accel_text[DRIVER_TEXT_SIZE];
  memset(accel_text, 0, sizeof accel_text);
  struct timeval mag_tv = {0, 0};
  struct timeval accel_tv = {0, 0};
  if (Driver_ReadMagText(mag_text) < 0) return false;
  gettimeofday(&mag_tv, nullptr);
  if (Driver_ReadAccelText(accel_text) < 0) return false;
  gettimeofday(&accel_tv, nullptr);
  mag_text[DRIVER_TEXT_SIZE - 1] = '\0';
  accel_text[DRIVER_TEXT_SIZE - 1] = '\0';

  float m[3];
  float a[3];
  Driver_ParseText(mag_text, m);
  Driver_ParseText(accel_text, a);
  g_mag.mag.x = m[0];
  g_mag.mag.y = m[1];
  g_mag.mag.z = m[2];
  g_mag.timestamp = Milliseconds(mag_tv);
  g_accel.acc.status = 0;
  g_accel.acc.x = a[0];
  g_accel.acc.y = a[1];
  g_accel.acc.z = a[2];
  g_accel.timestamp = Milliseconds(accel_tv);
  DDATA(">>>>> [%ld.%06ld][MAG RAW] x: %f, y: %f, z: %f\n", static_cast<long>(mag_tv.tv_sec),
        static_cast<long>(mag_tv.tv_usec), m[0], m[1], m[2]);
  DDATA(">>>>> [%ld.%06ld][ACCEL RAW] x: %f, y: %f, z: %f\n", static_cast<long>(accel_tv.tv_sec),
        static_cast<long>(accel_tv.tv_usec), a[0], a[1], a[2]);
  return true;
}

void SleepMs(int64_t ms) {
  if (ms <= 0) return;
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(ms / 1000);
  ts.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
  nanosleep(&ts, nullptr);
}

// The pacing mode's sleep: none for 0, the delay for 1, else the mode in ms.
int64_t PacingMs() {
  const int32_t mode = Daemon_PacingMode();
  // A negative mode would be a near-endless sleep; it paces like mode 0.
  if (mode <= 0) return 0;
  return mode == 1 ? Daemon_DelayMs() : mode;
}

// In mode 0 the blocking data reads pace the cycle, but a failing read
// returns at once. A cycle without samples therefore waits at least the
// delay, doubled for every further such cycle up to a second (or the delay,
// when that is longer), so a missing or broken driver costs next to nothing.
int64_t RetryMs(int failed_cycles) {
  int64_t ms = Daemon_DelayMs();
  const int64_t cap = ms > kMaxRetryMs ? ms : kMaxRetryMs;
  for (int i = 1; i < failed_cycles && ms < cap; ++i) ms *= 2;
  return ms < cap ? ms : cap;
}

void Pace(bool got_samples) {
  int64_t ms = PacingMs();
  if (got_samples) {
    g_failed_cycles = 0;
  } else {
    if (g_failed_cycles < 1000) ++g_failed_cycles;
    const int64_t retry = RetryMs(g_failed_cycles);
    if (retry > ms) ms = retry;
  }
  SleepMs(ms);
}

}  // namespace

void Daemon_RunCycle() {
  int32_t block[CONTROL_BLOCK_WORDS];
  Driver_ReadControl(block);
  ApplyControlBlock(block);
  _CheckSensorsState();
  if (Daemon_SensorStatus() == 0) WaitForEnable();

  const bool got_samples = _ProcessSensorsData();
  if (got_samples) {
    if (g_mag.mag.x == 0.0f && g_mag.mag.y == 0.0f && g_mag.mag.z == 0.0f) {
      DTRACE("[%s] zero mag data. supposed that mag sensor is disabled...\n", "_ProcessSensorsData");
    } else {
      LibraryLockGuard lock;
      Daemon_ProcessSamples(&g_accel, &g_mag);
    }
  }
  Pace(got_samples);
}

void Daemon_ProcessSamples(MotionSample* accel, MotionSample* mag) {
  Output_ClearOrientations();
  if (LibMui_ProcessData(kSensorAccel, accel, 1) != 0) {
    DLOGE_REPEATED(kRepeatMuiAccel, "ERR: fail to process data by Mui\n");
  }
  if (LibCal_ProcessData(kSensorAccel, accel, 1) != 0) {
    DLOGE_REPEATED(kRepeatCalAccel, "ERR: fail to process data by Cal\n");
  }
  LibCal_UpdateMotionLevel(accel, 1);
  Output_Posture();
  if (LibCal_ProcessData(kSensorMag, mag, 1) != 0) DLOGE_REPEATED(kRepeatCalMag, "ERR: fail to process data by Cal\n");
  Output_ClearOrientations();
  if (LibMui_ProcessData(kSensorMag, mag, 1) != 0) DLOGE_REPEATED(kRepeatMuiMag, "ERR: fail to process data by Mui\n");
  Output_Posture();
  Output_CalibratedData(mag, accel);
}
