/*
 * Host handlers that append each library event to g_cal_events or g_mui_events; CAL returns
 * g_cal_answer, and MUI copies a timestamp only for virtual-gyro and orientation events that carry
 * data.
 */
#include "RecordingCallbacks.h"

#include "MotionLib.h"

std::vector<RecordedEvent> g_cal_events;
std::vector<RecordedEvent> g_mui_events;
int g_cal_answer = 0;

int Tavi_LibCalHandler(int sensor, int event, void*) {
  g_cal_events.push_back({sensor, event, 0});
  return g_cal_answer;
}

int Tavi_LibMuiHandler(int sensor, int event, void* data) {
  uint64_t ts = 0;
  if ((sensor == kSensorVirtualGyro || sensor == kSensorOrientation) && data != nullptr) {
    ts = static_cast<const MotionVectorEvent*>(data)->timestamp;
  }
  g_mui_events.push_back({sensor, event, ts});
  return 0;
}
