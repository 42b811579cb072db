// Linked only while Orientation.cpp is not part of the build: no orientation
// events.
#include "Orientation.h"

void Orientation_Init(void) {}
void Orientation_Step(const float*, const float*, uint64_t) {}
