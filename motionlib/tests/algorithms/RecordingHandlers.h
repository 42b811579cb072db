/*
 * Declares the recorded event and the recorder that keeps calibration and MUI callbacks in arrival
 * order, plus the global instance the handlers fill. Tests clear it before use, then count matches
 * or fetch the latest one by sensor and event pair.
 */
#ifndef MOTIONLIB_TESTS_ALGORITHMS_RECORDINGHANDLERS_H
#define MOTIONLIB_TESTS_ALGORITHMS_RECORDINGHANDLERS_H

// The daemon's two library callbacks, recording every event for the tests.

#include <stdint.h>
#include <string.h>

#include <vector>

struct RecordedEvent {
  int sensor;
  int event;
  // The event is zeroed before copying, so bytes past the payload read as zero.
  uint8_t data[32];
  bool has_data;

  template <typename T>
  T As() const {
    // Copies the first sizeof(T) bytes, so T must fit in the 32-byte buffer.
    T v;
    memcpy(&v, data, sizeof(T));
    return v;
  }
};

struct Recorder {
  std::vector<RecordedEvent> cal;
  std::vector<RecordedEvent> mui;
  int cal_result = 0;           // answer to (0,2) and (2,2)
  int16_t offset_reply[3] = {0, 0, 0};  // answer to the offset request (0,3)

  void Clear() {
    cal.clear();
    mui.clear();
    cal_result = 0;
    offset_reply[0] = offset_reply[1] = offset_reply[2] = 0;
  }
  int Count(const std::vector<RecordedEvent>& v, int sensor, int event) const {
    int n = 0;
    for (const auto& e : v) n += (e.sensor == sensor && e.event == event);
    return n;
  }
  // Returns the newest match, or nullptr; a later push_back to the same vector may invalidate the
  // pointer.
  const RecordedEvent* Last(const std::vector<RecordedEvent>& v, int sensor, int event) const {
    for (auto it = v.rbegin(); it != v.rend(); ++it)
      if (it->sensor == sensor && it->event == event) return &*it;
    return nullptr;
  }
};

extern Recorder g_rec;

#endif
