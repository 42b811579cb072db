/*
 * Turns library results into driver writes through file-static buffers and rings.
 * Output_AddOrientation buffers the orientation results of one processing call. Output_Posture
 * then takes the newest of them, folds its cosines and sines into a two-slot ring, writes the
 * averaged angles and runs the accuracy report. Output_CalibratedData keeps a separate moving
 * average of the calibrated magnetometer. Output_ResetAll returns rings, buffer and report state
 * to zero.
 */
#include "MotionOutput.h"

#include <math.h>
#include <string.h>

#include "CommandService.h"
#include "DaemonLog.h"
#include "MotionLib.h"
#include "RepeatedLog.h"
#include "SensorDriver.h"
#include "Truncate.h"

namespace {

const double kRadToDeg = 57.29577951308232;
const int kPendingDropLimit = 16;  // report a drop on the 17th output

struct OrientationEntry {
  float heading, pitch, roll;  // radians
  uint64_t timestamp;          // ms
};
OrientationEntry g_orient[ORIENTATION_BUFFER_ENTRIES];
int g_orient_count = 0;

// cos/sin of heading, pitch and roll per entry.
float g_posture_ring[POSTURE_RING_ENTRIES][6];
int g_posture_index = 0;
int g_posture_fill = 0;
float g_posture_sum[6];

float g_mag_ring[MAG_RING_ENTRIES][3];
int g_mag_index = 0;
int g_mag_fill = 0;
float g_mag_sum[3];

int g_last_accuracy = -1;
int g_pending_drops = 0;

// Summed sines and cosines give the mean direction: atan2 ignores their common scale, so no
// division by the fill is needed. The result is whole degrees truncated toward zero, within
// -180..180.
int AngleDegrees(float sum_sin, float sum_cos) {
  return TruncToInt32(atan2(static_cast<double>(sum_sin), static_cast<double>(sum_cos)) * kRadToDeg);
}

}  // namespace

void Output_ResetAveraging() {
  memset(g_posture_ring, 0, sizeof g_posture_ring);
  memset(g_posture_sum, 0, sizeof g_posture_sum);
  g_posture_index = 0;
  g_posture_fill = 0;
  memset(g_mag_ring, 0, sizeof g_mag_ring);
  memset(g_mag_sum, 0, sizeof g_mag_sum);
  g_mag_index = 0;
  g_mag_fill = 0;
}

void Output_ClearOrientations() { g_orient_count = 0; }

int Output_OrientationCount() { return g_orient_count; }

int Output_AddOrientation(const MotionVectorEvent* event) {
  if (g_orient_count >= ORIENTATION_BUFFER_ENTRIES) {
    DLOGE_REPEATED(kRepeatBuffersUsed, "WARN: buffers are all used.\n");
    return -1;
  }
  OrientationEntry& e = g_orient[g_orient_count++];
  e.heading = event->v[0];
  e.pitch = event->v[1];
  e.roll = event->v[2];
  e.timestamp = event->timestamp;
  return 0;
}

void Output_Posture() {
  if (g_orient_count == 0) return;
  int newest = 0;
  for (int i = 1; i < g_orient_count; ++i) {
    if (g_orient[i].timestamp > g_orient[newest].timestamp) newest = i;
  }
  const OrientationEntry& e = g_orient[newest];

  // Averages angles on the circle rather than as plain numbers. For headings of 350° and 10° the
  // cosines sum to about 1.97 and the sines to 0, which gives 0°, where a plain mean would give
  // 180°.
  float* slot = g_posture_ring[g_posture_index];
  // Once both slots are filled, the contribution of the slot about to be overwritten leaves the
  // running sum first.
  if (g_posture_fill == POSTURE_RING_ENTRIES) {
    for (int k = 0; k < 6; ++k) g_posture_sum[k] -= slot[k];
  } else {
    ++g_posture_fill;
  }
  const double angles[3] = {e.heading, e.pitch, e.roll};
  for (int a = 0; a < 3; ++a) {
    slot[2 * a] = static_cast<float>(cos(angles[a]));
    slot[2 * a + 1] = static_cast<float>(sin(angles[a]));
  }
  for (int k = 0; k < 6; ++k) g_posture_sum[k] += slot[k];
  // With two slots, the write index simply alternates between 0 and 1.
  g_posture_index = g_posture_index == 0 ? 1 : 0;

  int heading = AngleDegrees(g_posture_sum[1], g_posture_sum[0]);
  // Only heading is moved into 0..359; pitch and roll keep atan2's signed range.
  if (heading < 0) heading += 360;
  const int pitch = AngleDegrees(g_posture_sum[3], g_posture_sum[2]);
  const int roll = AngleDegrees(g_posture_sum[5], g_posture_sum[4]);
  const int status = LibCal_GetMagStatus(kSensorMag);

  DDATA(">>>>> [eCompass] Heading: %d, Pitch: %d, Roll: %d, Status: %d\n", heading, pitch, roll, status);
  const int32_t posture[4] = {heading, pitch, roll, status};
  Driver_WritePosture(posture);
  Output_ReportAccuracy(status);
}

void Output_CalibratedData(MotionSample* mag, const MotionSample* accel) {
  MagFields& m = mag->mag;
  DDATA(">>>>> [MAG CALI-1] x: %f, y: %f, z: %f\n", m.x, m.y, m.z);

  float* slot = g_mag_ring[g_mag_index];
  if (g_mag_fill == MAG_RING_ENTRIES) {
    for (int k = 0; k < 3; ++k) g_mag_sum[k] -= slot[k];
  } else {
    ++g_mag_fill;
  }
  slot[0] = m.x;
  slot[1] = m.y;
  slot[2] = m.z;
  for (int k = 0; k < 3; ++k) g_mag_sum[k] += slot[k];
  g_mag_index = (g_mag_index + 1) % MAG_RING_ENTRIES;

  // Divides by the number of filled slots, so the first sample is averaged over one and the 17th
  // onward over all 17.
  const float fill = static_cast<float>(g_mag_fill);
  m.x = g_mag_sum[0] / fill;
  m.y = g_mag_sum[1] / fill;
  m.z = g_mag_sum[2] / fill;

  const AccelFields& a = accel->acc;
  const int32_t data[7] = {TruncToInt32(m.x), TruncToInt32(m.y), TruncToInt32(m.z),
                           TruncToInt32(a.x), TruncToInt32(a.y), TruncToInt32(a.z),
                           LibCal_GetMagStatus(kSensorMag)};
  Driver_WriteCalibratedData(data);
  DDATA(">>>>> [MAG CALI-2] x: %f, y: %f, z: %f\n", m.x, m.y, m.z);
}

void Output_ReportAccuracy(int status) {
  if (status == g_last_accuracy) return;
  // A differing status of 0 or 1 is held back until the 17th such call since the last report, and
  // every report resets that count. A higher differing status is sent at once. Calls with the last
  // reported status neither report nor count.
  if (status <= 1) {
    if (++g_pending_drops <= kPendingDropLimit) return;
  }
  Tavi_CommandSendStatus(1, status);
  g_last_accuracy = status;
  g_pending_drops = 0;
}

int Output_LastReportedAccuracy() { return g_last_accuracy; }

void Output_ResetAll() {
  Output_ResetAveraging();
  g_orient_count = 0;
  g_last_accuracy = -1;
  g_pending_drops = 0;
}
