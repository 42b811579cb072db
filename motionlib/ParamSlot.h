#ifndef MOTIONLIB_PARAMSLOT_H
#define MOTIONLIB_PARAMSLOT_H

// Setting and reading one float tuning parameter through the variable that
// holds it, for modules that keep their parameters as named floats. `slot`
// is null when the id is not the module's: both then answer kLibFail, and so
// does ParamSlot_Get without a place for the value.

#include "MotionTypes.h"

inline int ParamSlot_Set(float* slot, float value) {
  if (!slot) return kLibFail;
  *slot = value;
  return kLibOk;
}

inline int ParamSlot_Get(const float* slot, float* value) {
  if (!slot || !value) return kLibFail;
  *value = *slot;
  return kLibOk;
}

#endif  // MOTIONLIB_PARAMSLOT_H
