// Linked only while MagCalibration.cpp is not part of the build: samples pass
// uncorrected and the accuracy stays 0.
#include "MagCalibration.h"

void MagCal_Init(uint32_t) {}
int MagCal_StartCalibration(int type) { return (type == 2 || type == 3) ? 0 : 1; }
int MagCal_ProcessData(MotionSample*, int, double) { return 0; }
int MagCal_GetStatus(void) { return 0; }
void MagCal_SetGyroIdle(int) {}
int MagCal_SetParam(int, float) { return 1; }
int MagCal_GetParam(int, float*) { return 1; }
