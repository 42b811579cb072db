/*
 * Records every calibration and MUI callback in the global recorder, copying a payload whose size
 * depends on the sensor and event pair. It also answers the offset request and result events with
 * values a test sets beforehand.
 */
#include "RecordingHandlers.h"

#include "MotionLib.h"

Recorder g_rec;

namespace {

// Returns how many payload bytes to copy. Unknown pairs give 0, so their data stays zeroed. Sensor
// 2's 24 bytes are read back as MagCalData.
size_t DataSize(int sensor, int event, bool cal) {
  if (cal) {
    if (sensor == 0) return sizeof(AccelOffsetRecord);
    if (sensor == 2) return 24;
    return 0;
  }
  if (sensor == 4 || sensor == 5) return sizeof(MotionVectorEvent);
  switch (event) {
    case 0: case 6: return 8;
    case 1: case 4: return 4;
    default: return 0;
  }
}

RecordedEvent Make(int sensor, int event, const void* data, bool cal) {
  RecordedEvent e;
  memset(&e, 0, sizeof(e));
  e.sensor = sensor;
  e.event = event;
  e.has_data = data != nullptr;
  if (data) memcpy(e.data, data, DataSize(sensor, event, cal));
  return e;
}

}  // namespace

int Tavi_LibCalHandler(int sensor, int event, void* data) {
  // The offset request is answered before the event is recorded, so the recorded copy already
  // holds the reply.
  if (sensor == 0 && event == 3 && data) {
    AccelOffsetRecord* r = static_cast<AccelOffsetRecord*>(data);
    r->x = g_rec.offset_reply[0];
    r->y = g_rec.offset_reply[1];
    r->z = g_rec.offset_reply[2];
  }
  g_rec.cal.push_back(Make(sensor, event, data, true));
  // Only event 2 returns cal_result, which lets a test make the library refuse a calibration
  // result.
  if (event == 2) return g_rec.cal_result;
  return 0;
}

int Tavi_LibMuiHandler(int sensor, int event, void* data) {
  g_rec.mui.push_back(Make(sensor, event, data, false));
  return 0;
}
