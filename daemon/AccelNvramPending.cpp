// Stand-in for the accelerometer NVRAM flows, linked only while
// AccelNvram.cpp is not part of the build: events are accepted and nothing
// reaches the driver or NVRAM.

#include "AccelNvram.h"

int TaviDaemon_LibCalDoSinglePoint(void) { return 1; }

int _LibCalHandleAccelEvent(int event, void* data) {
  if (event == 3 && data != nullptr) {
    AccelOffsetRecord* rec = static_cast<AccelOffsetRecord*>(data);
    rec->x = rec->y = rec->z = 0;
  }
  return 0;
}

int _LibCalHandleAccelSaveCaliData(const AccelOffsetRecord*) { return -1; }
int _LibCalHandleAccelClearCaliData(void) { return -3; }
int TaviDaemon_LibCalClearCalibrationData(void) { return 1; }
int _LibCalHandleAccelUpdateAccuracyStatus(int) { return -2; }
