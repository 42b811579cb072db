#ifndef DAEMON_TESTS_INPROCESSHANDSET_H
#define DAEMON_TESTS_INPROCESSHANDSET_H

// A simulated handset entered by the test process itself, with the daemon's
// devices opened on it and the daemon state, outputs and libraries reset.

#include <stdlib.h>

#include "DaemonState.h"
#include "LibAdapter.h"
#include "MotionOutput.h"
#include "SensorDriver.h"
#include "SimHandset.h"
#include "StoreFile.h"

class InProcessHandset {
 public:
  InProcessHandset() {
    sim_.sandbox().EnterInProcess();
    Daemon_ResetState();
    Output_ResetAll();
    _OpenDevice();
  }
  ~InProcessHandset() {
    _CloseLib();
    _CloseDevice();
    StoreFile_ForceClose();
    unsetenv("HANDSET_ROOT");
  }
  SimHandset& sim() { return sim_; }

 private:
  SimHandset sim_;
};

#endif
