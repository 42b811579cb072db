#ifndef CMDSERVICE_COMMANDBACKEND_H
#define CMDSERVICE_COMMANDBACKEND_H

// The library and calibration work behind the command service's requests.
// The daemon's implementation calls the motion library, the calibration store
// and the daemon's calibration handlers; tests give their own. The service
// brackets every command's calls with Lock() and Unlock(), which must
// serialise them with the daemon's sample processing.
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
  // it has already sent its "calGetResp" report.
  virtual int DoSinglePoint() = 0;
  // The daemon's calibration callback (sensor, event, data).
  virtual int CalHandler(int sensor, int event, void* data) = 0;
  // Resets driver and NVRAM accelerometer calibration; 0 or 1.
  virtual int ClearCalibrationData() = 0;

  // Calibration store elements.
  virtual int ReadElement(int element, void* out, int size) = 0;
  virtual int InvalidateElement(int element) = 0;
};

// Holds the backend's lock for one scope.
class BackendLock {
 public:
  explicit BackendLock(CommandBackend* backend) : backend_(backend) { backend_->Lock(); }
  ~BackendLock() { backend_->Unlock(); }
  BackendLock(const BackendLock&) = delete;
  BackendLock& operator=(const BackendLock&) = delete;

 private:
  CommandBackend* backend_;
};

#endif  // CMDSERVICE_COMMANDBACKEND_H
