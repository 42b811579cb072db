// The drivers' data texts: whatever the buffer holds, parsing reads within
// the 64-byte buffer and yields three finite values.

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "SensorDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char text[DRIVER_TEXT_SIZE];
  memset(text, 0, sizeof text);
  memcpy(text, data, size < sizeof text ? size : sizeof text);
  text[DRIVER_TEXT_SIZE - 1] = '\0';  // as the cycle terminates it
  float v[3];
  Driver_ParseText(text, v);
  for (float f : v) {
    if (!isfinite(f) || fabsf(f) > 2147484.0f) abort();
  }
  return 0;
}
