#ifndef CMDSERVICE_LIBRARYBACKEND_H
#define CMDSERVICE_LIBRARYBACKEND_H

// The command service's backend inside korvod: the motion library's entries,
// its calibration store, the daemon's calibration callback and accelerometer
// NVRAM flows, all under the daemon's library lock.

#include "CommandBackend.h"

class LibraryBackend : public CommandBackend {
 public:
  void Lock() override;
  void Unlock() override;
  int GetParam(int id, float* value) override;
  int SetParam(int id, float value) override;
  int StartCalibration(int sensor, int type) override;
  void ResetAccelCalibration() override;
  int DoSinglePoint() override;
  int CalHandler(int sensor, int event, void* data) override;
  int ClearCalibrationData() override;
  int ReadElement(int element, void* out, int size) override;
  int InvalidateElement(int element) override;
};

#endif  // CMDSERVICE_LIBRARYBACKEND_H
