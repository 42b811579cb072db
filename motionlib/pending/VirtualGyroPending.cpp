// Linked only while VirtualGyro.cpp is not part of the build: no rate events,
// no tuning table.
#include "VirtualGyro.h"

void VGyro_Init(void) {}
void VGyro_Step(const double*, const double*, double) {}
int VGyro_SetParam(int, float) { return 1; }
int VGyro_GetParam(int, float*) { return 1; }
