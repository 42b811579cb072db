#include "AccelNvram.h"

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "CalNvm.h"
#include "CommandService.h"
#include "DaemonLog.h"
#include "DaemonState.h"
#include "LibraryLock.h"
#include "ScopedLock.h"
#include "SensorDriver.h"
#include "libhwm.h"

namespace {

// Arguments of the vendor's one-shot measurement.
const int kCaliPeriodMs = 50;
const int kCaliCount = 20;
const int kCaliTolerance = 20;
const int kCaliTrace = 0;

const int kAccuracyStored = 3;
const int kAccuracyCleared = 2;

// mg <-> m/s², in float arithmetic as the driver record is float.
float ToRecord(int16_t mg) { return (float)mg * MOTION_GRAVITY / 1000.0f; }

int16_t ToMilliG(float value) {
  float mg = value * 1000.0f / MOTION_GRAVITY;
  // Truncate toward zero, then narrow to 16 bits; values outside int32 are
  // saturated first so the conversion stays defined.
  int32_t wide;
  if (!(mg == mg)) wide = 0;
  else if (mg >= 2147483520.0f) wide = INT32_MAX;
  else if (mg <= -2147483648.0f) wide = INT32_MIN;
  else wide = (int32_t)mg;
  return (int16_t)(uint16_t)(uint32_t)wide;
}

// Serialises the libhwm sequences with one another: the store flow (main
// thread, inside the library, so under the library lock) and the command
// service's one-shot calibration and clear (not under the library lock, as a
// measurement takes about a second). Taken after the library lock, never
// before it.
pthread_mutex_t g_hwm_mutex = PTHREAD_MUTEX_INITIALIZER;

// The driver's calibration before a change, to put back should the change
// fail half way. False (logged) when it cannot be read.
bool ReadCurrent(HwmSensorData* current) {
  memset(current, 0, sizeof *current);
  if (gsensor_get_cali(Daemon_AccelFd(), current) != 0) {
    DLOGE("ERR: fail to gsensor_get_cali!\n");
    return false;
  }
  return true;
}

// After a failed step the driver gets `previous` back, so that it keeps
// agreeing with the NVRAM copy and the library's store.
void RestoreDriver(const HwmSensorData& previous) {
  HwmSensorData rec = previous;
  if (gsensor_set_cali(Daemon_AccelFd(), &rec) != 0) DLOGE("ERR: fail to restore the driver calibration\n");
}

// set, read back, persist; logs the first failure and restores `previous`
// when the driver had already taken the new record. 0 on success.
int LoadStoreAndReadBack(HwmSensorData* rec, const HwmSensorData& previous) {
  int fd = Daemon_AccelFd();
  if (gsensor_set_cali(fd, rec) != 0) {
    DLOGE("ERR: fail to gsensor_set_cali!\n");
    return -1;
  }
  const char* failure = nullptr;
  if (gsensor_get_cali(fd, rec) != 0) {
    failure = "ERR: fail to gsensor_get_cali!\n";
  } else if (gsensor_write_nvram(rec) != 0) {
    failure = "ERR: fail to gsensor_write_nvram!\n";
  }
  if (failure == nullptr) return 0;
  DLOGE("%s", failure);
  RestoreDriver(previous);
  return -1;
}

}  // namespace

int TaviDaemon_LibCalDoSinglePoint(void) {
  static const char* kName = "TaviDaemon_LibCalDoSinglePoint";
  DTRACE("[%s]\n", kName);
  AccelOffsetRecord offsets;
  {
    ScopedLock hwm(&g_hwm_mutex);
    HwmSensorData rec;
    memset(&rec, 0, sizeof rec);
    if (gsensor_calibration(Daemon_AccelFd(), kCaliPeriodMs, kCaliCount, kCaliTolerance, kCaliTrace,
                            &rec) != 0) {
      DLOGE("ERR: fail to gsensor_calibration!\n");
      return 1;
    }
    DTRACE("[%s] Cali Data Updated: %f, %f, %f\n", kName, rec.x, rec.y, rec.z);
    HwmSensorData previous;
    if (!ReadCurrent(&previous)) return 1;
    if (LoadStoreAndReadBack(&rec, previous) != 0) return 1;
    offsets.x = ToMilliG(rec.x);
    offsets.y = ToMilliG(rec.y);
    offsets.z = ToMilliG(rec.z);
  }
  DTRACE("[%s] Cali Data Updated (LIB format): %d, %d, %d\n", kName, offsets.x, offsets.y, offsets.z);
  int stored;
  {
    LibraryLockGuard lock;
    stored = CalNvm_WriteElement(kNvmAccelOffsets, &offsets, sizeof offsets);
  }
  Tavi_CommandSendAccelCal(0, offsets.x, offsets.y, offsets.z);
  _LibCalHandleAccelUpdateAccuracyStatus(kAccuracyStored);
  if (stored != 0) {
    // Driver and NVRAM hold the calibration; the library's copy is the old one.
    DLOGE("ERR: fail to store the accel calibration: %d\n", stored);
    return 1;
  }
  return 0;
}

int _LibCalHandleAccelSaveCaliData(const AccelOffsetRecord* offsets) {
  static const char* kName = "_LibCalHandleAccelSaveCaliData";
  DTRACE("[%s] offset - x: %i, y: %i, z: %i\n", kName, offsets->x, offsets->y, offsets->z);
  ScopedLock hwm(&g_hwm_mutex);
  HwmSensorData previous;
  if (!ReadCurrent(&previous)) return -1;
  HwmSensorData rec;
  rec.x = ToRecord(offsets->x);
  rec.y = ToRecord(offsets->y);
  rec.z = ToRecord(offsets->z);
  if (LoadStoreAndReadBack(&rec, previous) != 0) return -1;
  DTRACE("[%s] Cali Data Updated: %+7.4f, %+7.4f, %+7.4f\n", kName, rec.x, rec.y, rec.z);
  Tavi_CommandSendAccelCal(0, offsets->x, offsets->y, offsets->z);
  _LibCalHandleAccelUpdateAccuracyStatus(kAccuracyStored);
  return 0;
}

int _LibCalHandleAccelClearCaliData(void) {
  DTRACE("[%s]\n", "_LibCalHandleAccelClearCaliData");
  ScopedLock hwm(&g_hwm_mutex);
  HwmSensorData previous;
  if (!ReadCurrent(&previous)) return -3;
  HwmSensorData rec;
  memset(&rec, 0, sizeof rec);
  if (gsensor_rst_cali(Daemon_AccelFd()) != 0) {
    DLOGE("ERR: fail to gsensor_rst_cali!\n");
    return -3;
  }
  if (gsensor_write_nvram(&rec) != 0) {
    DLOGE("ERR: fail to gsensor_write_nvram!\n");
    RestoreDriver(previous);
    return -3;
  }
  return 0;
}

int _LibCalHandleAccelEvent(int event, void* data) {
  static const char* kName = "_LibCalHandleAccelEvent";
  switch (event) {
    case kCalEvtAccelDone: {
      if (data == nullptr) return 1;
      const AccelOffsetRecord* rec = static_cast<const AccelOffsetRecord*>(data);
      DTRACE("[%s] new offset (mg): x: %i, y: %i, z: %i\n", kName, rec->x, rec->y, rec->z);
      if (_LibCalHandleAccelSaveCaliData(rec) != 0) {
        DLOGE("ERR: fail to _LibCalHandleAccelSaveCaliData\n");
        return 1;  // not applied: the library must not store it
      }
      return 0;
    }
    case kCalEvtAccelOffsetReq:
      DTRACE("[%s] TAVI_LIB_CAL_OFFSET_REQ\n", kName);
      if (data != nullptr) {
        AccelOffsetRecord* rec = static_cast<AccelOffsetRecord*>(data);
        rec->x = rec->y = rec->z = 0;
        DTRACE("[%s] offset - x: %i, y: %i, z: %i\n", kName, 0, 0, 0);
      }
      return 0;
    case kCalEvtAccelClear:
      if (_LibCalHandleAccelClearCaliData() != 0) {
        DLOGE("ERR: fail to _LibCalHandleAccelClearCaliData\n");
        return 1;
      }
      _LibCalHandleAccelUpdateAccuracyStatus(kAccuracyCleared);
      return 0;
    default:
      return 0;
  }
}

int TaviDaemon_LibCalClearCalibrationData(void) {
  DTRACE("[%s]\n", "TaviDaemon_LibCalClearCalibrationData");
  return _LibCalHandleAccelClearCaliData() != 0 ? 1 : 0;
}

int _LibCalHandleAccelUpdateAccuracyStatus(int value) {
  static const char* kPath = GSENSOR_ACCURACY_PATH;
  DTRACE("[%s]\n", "_LibCalHandleAccelUpdateAccuracyStatus");
  int fd = open(kPath, O_RDWR);
  if (fd < 0) {
    DLOGE("ERR: fail to open %s\n", kPath);
    return -2;
  }
  char text[32];
  memset(text, 0, sizeof text);
  snprintf(text, sizeof text, "%d", value);
  if (write(fd, text, sizeof text) < 1) DLOGE("ERR: fail to write %s\n", kPath);
  if (close(fd) != 0) {
    DLOGE("ERR: fail to close %s\n", kPath);
    return -2;
  }
  return 0;
}
