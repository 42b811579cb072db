/*
 * Keeps one module-wide OrientationFilter: Orientation_Init resets it, and each Orientation_Step
 * runs one sensor pair through it and reports the angles with their timestamp.
 */
#include "Orientation.h"

#include <math.h>
#include <string.h>

#include "MotionLib.h"
#include "OrientationFilter.h"

namespace {
OrientationFilter g_filter;
}

void Orientation_Init(void) { g_filter.Reset(); }

void Orientation_Step(const float accel[3], const float mag[3], uint64_t timestamp_ms) {
  MotionVectorEvent ev;
  memset(&ev, 0, sizeof(ev));
  g_filter.Step(accel, mag, timestamp_ms, ev.v);
  ev.timestamp = timestamp_ms;
  Tavi_LibMuiHandler(kSensorOrientation, kMuiEvtOrientation, &ev);
}
