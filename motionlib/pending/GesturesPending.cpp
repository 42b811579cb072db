// Linked only while Gestures.cpp is not part of the build: no gesture events.
#include "Gestures.h"

int Gestures_Init(const uint32_t*, uint32_t) { return 0; }
int Gestures_ProcessData(const MotionSample*, int) { return 0; }
