#ifndef CMDSERVICE_COMMANDBACKEND_H
#define CMDSERVICE_COMMANDBACKEND_H

// The library and calibration work behind the command service's requests.
// The daemon's implementation calls the motion library, the calibration store
// and the daemon's calibration handlers; tests give their own. The service
// brackets every command's library calls with Lock() and Unlock(), which must
// serialise them with the daemon's sample processing. The accelerometer's
// driver and NVRAM work (DoSinglePoint, ClearCalibrationData and
// CalHandler(0, 0)) goes through the platform's NVRAM library, which may take
// a second, and is called without the lock so the cycle keeps running.

#include "ScopedLock.h"

class CommandBackend {
 public:
  virtual ~CommandBackend() = default;

  virtual void Lock() = 0;
  virtual void Unlock() = 0;

  // Tuning parameters by id; 0 on success, the library's code otherwise.
  virtual int GetParam(int id, float* value) = 0;
  virtual int SetParam(int id, float value) = 0;

  virtual int StartCalibration(int sensor, int type) = 0;
  virtual void ResetAccelCalibration() = 0;
  // Accelerometer calibration measured by the platform; 0 or 1. On success
  // it has already sent its "calGetResp" report. Called without the lock; it
  // takes the lock itself for its store write.
  virtual int DoSinglePoint() = 0;
  // The daemon's calibration callback (sensor, event, data). Sensor 0,
  // event 0 (clear driver and NVRAM, non-zero when that failed) is called
  // without the lock, every other event under it.
  virtual int CalHandler(int sensor, int event, void* data) = 0;
  // Resets driver and NVRAM accelerometer calibration; 0 or 1. Called
  // without the lock.
  virtual int ClearCalibrationData() = 0;

  // Calibration store elements.
  virtual int ReadElement(int element, void* out, int size) = 0;
  virtual int InvalidateElement(int element) = 0;
};

// Holds the backend's lock for one scope.
using BackendLock = ScopedLock<CommandBackend>;

#endif  // CMDSERVICE_COMMANDBACKEND_H
