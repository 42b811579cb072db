// Linked only while AccelCalibration.cpp is not part of the build: no run
// ever starts and no parameter belongs here.
#include "AccelCalibration.h"

void AccelCal_Init(uint32_t) {}
int AccelCal_StartCalibration(int) { return 1; }
void AccelCal_Reset(void) {}
int AccelCal_ProcessData(const MotionSample*, int) { return 0; }
int AccelCal_SetParam(int, float) { return 1; }
int AccelCal_GetParam(int, float*) { return 1; }
