#ifndef DAEMON_LIBRARYBACKEND_H
#define DAEMON_LIBRARYBACKEND_H

// The daemon's side of the command service: the backend through which the
// service reaches the motion library's entries, its calibration store, the
// daemon's calibration callback and accelerometer NVRAM flows (library work
// under the daemon's library lock), and the entries with which the main loop
// starts and stops the service from word 2 of the magnetometer control block.
// The service's library work is serialised with the cycle through the library
// lock, so the cycle must not hold that lock while it calls
// Tavi_CommandClose().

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

extern "C" {

// Zeroes the service context and starts the service thread on `port`
// (TAVI_COMMAND_DEFAULT_PORT when `port` is 0 or negative). Returns 0 when
// the thread was created, else -1 (logged). A socket or bind failure ends the
// thread on its own (Tavi_CommandIsRunning() then answers 0); starting again
// closes the ended thread first.
int Tavi_CommandStart(int port);

// Stops the service thread (waking its blocked receive with a loopback
// "quit") and joins it. Harmless when the thread has already ended or was
// never started. A "quit" from anyone else is refused as an unknown command.
void Tavi_CommandClose(void);

// Non-zero from a successful start until the service thread has ended or was
// closed. Called by the thread that starts and closes the service.
int Tavi_CommandIsRunning(void);

}  // extern "C"

#endif  // DAEMON_LIBRARYBACKEND_H
