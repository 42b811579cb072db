#ifndef MOTIONLIB_TESTS_CORE_RECORDINGCALLBACKS_H
#define MOTIONLIB_TESTS_CORE_RECORDINGCALLBACKS_H

// The host callbacks for library tests: every event is recorded; the CAL
// handler answers `g_cal_answer`.

#include <vector>

#include <stdint.h>

struct RecordedEvent {
  int sensor;
  int event;
  uint64_t timestamp;  // vector events (sensors 4 and 5) only
};

extern std::vector<RecordedEvent> g_cal_events;
extern std::vector<RecordedEvent> g_mui_events;
extern int g_cal_answer;

#endif
