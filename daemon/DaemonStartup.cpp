// Start-up of korvod: banner, device open, chip check, library open; and the
// shutdown after a failed start.

#include "Daemon.h"
#include "DaemonLog.h"
#include "LibAdapter.h"
#include "MotionOutput.h"
#include "SensorDriver.h"

namespace {

const char kStars[] = "*****************************************************************\n";
const char kDaemonVersion[] = "1.2.8";
const char kLibraryVersion[] = "1.2.0";

void Banner() {
  DLOGD("%s", kStars);
  DLOGD("   TAVI DAEMON, version: %s\n", kDaemonVersion);
  DLOGD("   TAVI Spinor2, version: %s\n", kLibraryVersion);
  DLOGD("%s", kStars);
}

void _DaemonInit() { Daemon_ResetState(); }

// Closes the devices first and then the libraries.
void _DaemonTerminate() {
  _CloseDevice();
  _CloseLib();
}

}  // namespace

// Each failing step returns -1 at once and leaves the cleanup to Daemon_Terminate. The chip check
// needs the devices opened, and the library is opened only after both succeed.
int Daemon_Start() {
  Banner();
  _DaemonInit();
  if (_OpenDevice() != 0) return -1;
  if (_MagChipCheck() != 0) return -1;
  _InitLib();
  Output_ResetAveraging();
  return 0;
}

void Daemon_Terminate() { _DaemonTerminate(); }

int Daemon_Main() {
  if (Daemon_Start() != 0) {
    DLOGE("[TAVID] ERR: INIT fail!\n");
    Daemon_Terminate();
    return -1;
  }
  // After a successful start the loop runs cycles forever and never returns.
  for (;;) Daemon_RunCycle();
}
