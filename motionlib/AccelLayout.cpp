/*
 * Turns a three-axis accelerometer calibration result into the driver's frame with one of eight
 * fixed axis swaps and sign flips, then scales each axis to milli-g and packs it into the 16-bit
 * offset record.
 */
#include "AccelLayout.h"

void AccelLayout_Map(uint32_t layout, const float in[3], float out[3]) {
  const float x = in[0], y = in[1], z = in[2];
  switch (layout) {
    case 0: out[0] = -y; out[1] = x;  out[2] = z;  break;
    case 1: out[0] = -x; out[1] = -y; out[2] = z;  break;
    case 2: out[0] = y;  out[1] = -x; out[2] = z;  break;
    case 4: out[0] = x;  out[1] = -y; out[2] = -z; break;
    case 5: out[0] = -y; out[1] = -x; out[2] = -z; break;
    case 6: out[0] = -x; out[1] = y;  out[2] = -z; break;
    case 7: out[0] = y;  out[1] = x;  out[2] = -z; break;
    default: out[0] = x; out[1] = y;  out[2] = z;  break;  // 3 and above 7
  }
}

void AccelLayout_ToMilliG(const float in[3], AccelOffsetRecord* out) {
  int16_t v[3];
  for (int i = 0; i < 3; i++) {
    // Saturate before narrowing: a converted value outside int32 range
    // would be undefined behaviour.
    float mg = in[i] * 1000.0f / MOTION_GRAVITY;
    int32_t wide = mg >= 2147483520.0f ? INT32_MAX : mg <= -2147483648.0f ? INT32_MIN : (int32_t)mg;
    if (mg != mg) wide = 0;
    // Only the low 16 bits are kept, so 40000 mg wraps to -25536.
    v[i] = (int16_t)(uint16_t)(uint32_t)wide;
  }
  out->x = v[0];
  out->y = v[1];
  out->z = v[2];
}
