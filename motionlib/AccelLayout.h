#ifndef MOTIONLIB_ACCELLAYOUT_H
#define MOTIONLIB_ACCELLAYOUT_H

// Mapping of an accelerometer calibration result onto the driver's axes for
// the eight mounting layouts, and its conversion to milli-g.

#include <stdint.h>

#include "MotionTypes.h"

// Layouts 0..7 swap and negate axes; any other value is the identity.
void AccelLayout_Map(uint32_t layout, const float in[3], float out[3]);

// Each axis as trunc(value * 1000 / 9.8017), narrowed to 16 bits.
void AccelLayout_ToMilliG(const float in[3], AccelOffsetRecord* out);

#endif
