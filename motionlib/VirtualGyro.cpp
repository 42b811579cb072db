/*
 * Connects the estimator to the library's event and parameter interface. A process-wide tuning
 * table filled with defaults and a single estimator instance are shared by every call. Each step's
 * rates are narrowed to float and sent as one handler event, and the parameter calls read and
 * write the table through VGyro_TablePosition.
 */
#include "VirtualGyro.h"

#include <string.h>

#include "MotionLib.h"
#include "VGyroEstimator.h"

namespace {

struct Table {
  double v[VGYRO_TABLE_SIZE];
  Table() { VGyro_DefaultTable(v); }
};

// Holds its defaults from process start; never reset.
Table g_table;
VGyroEstimator g_estimator;

}  // namespace

void VGyro_Init(void) { g_estimator.Reset(); }

void VGyro_Step(const double accel[3], const double mag[3], double time_s) {
  // Preset to the uninitialised code; the value written back by the estimator is not used here.
  double state = -2.0;
  double rates[3];
  g_estimator.Step(accel, mag, g_table.v, &state, rates);
  MotionVectorEvent ev;
  memset(&ev, 0, sizeof(ev));
  for (int i = 0; i < 3; i++) ev.v[i] = (float)rates[i];
  // Truncates to whole milliseconds (1.2345 s gives 1234); a non-positive time gives 0.
  ev.timestamp = time_s > 0 ? (uint64_t)(time_s * 1000.0) : 0;
  Tavi_LibMuiHandler(kSensorVirtualGyro, kMuiEvtVirtualGyro, &ev);
}

int VGyro_SetParam(int id, float value) {
  int pos = VGyro_TablePosition(id);
  if (pos < 0) return kLibFail;
  g_table.v[pos] = value;
  return kLibOk;
}

int VGyro_GetParam(int id, float* value) {
  int pos = VGyro_TablePosition(id);
  if (pos < 0 || !value) return kLibFail;
  *value = (float)g_table.v[pos];
  return kLibOk;
}
