#include "AccelCalibration.h"

#include <math.h>
#include <string.h>

#include "AccelLayout.h"
#include "CalNvm.h"
#include "LibLog.h"
#include "MotionLib.h"
#include "ParamSlot.h"

namespace {

const int kTypeFlat = 0;
const int kTypePositions = 1;
const int kTypeNone = 4;
const int kFlatSamples = 10;
const double kStepMs = 20.0;  // resampling step of the position rings
const int kRingMax = 50;

// Tuning parameters 0-3, re-set to these defaults when a type-1 run starts.
struct AccelCalParams {
  float stillLimit;    // m/s², standard deviation of the norm
  float stillWindow;   // s
  float minGap;        // s between accepted positions
  float detThreshold;  // determinant threshold of the position solve
};
const AccelCalParams kDefaultParams = {0.1f, 0.4f, 0.5f, 1200.0f};

struct FlatState {
  uint16_t count;
  float mean[3];
};

struct PositionState {
  int window;
  float ring[3][kRingMax];
  float norm[kRingMax];
  int pos;
  bool first;
  uint64_t prev_time;
  float prev[3];
  uint64_t last_accept;
  int32_t accepted;
  float ref[3];
  float ref_sq;
  float rows[9];
  float values[3];
  float det;
  bool done;
};

struct AccelCalState {
  uint32_t layout;
  volatile int32_t type;
  volatile bool in_progress;
  FlatState flat;
  PositionState pos;
};

AccelCalState g_acc = {0, kTypeNone, false, {}, {}};
AccelCalParams g_params = kDefaultParams;

float Det3(const float m[9]) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// Window length in 20 ms steps; the rings hold 50, so longer windows are
// clamped rather than written past the end. The length is a tuning parameter
// any client may set to any float, so it is clamped before it becomes an int.
int WindowLength() {
  const float steps = g_params.stillWindow * 1000.0f / (float)kStepMs;
  if (steps >= (float)kRingMax) return kRingMax;
  if (!(steps >= 1.0f)) return 1;
  return (int)steps;
}

// Pushes one sample into the 20 ms position rings of window length w: a
// sample k steps after the previous one fills k slots with its values.
void PushSample(PositionState& p, uint64_t t, const float v[3], int w) {
  int64_t k = (int64_t)floor(((double)t - (double)p.prev_time) / kStepMs + 0.5);
  if (k <= 0) return;
  float n = sqrtf(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (p.pos >= w) p.pos = 0;
  const int start = p.pos;
  // Pushing more than w copies only cycles the ring; write each slot once
  // and leave the position where k pushes would have left it.
  for (int64_t i = 0; i < k && i < w; i++) {
    int slot = (int)((start + i) % w);
    for (int a = 0; a < 3; a++) p.ring[a][slot] = v[a];
    p.norm[slot] = n;
  }
  p.pos = (int)((start + k) % w);
  p.prev_time = t;
  memcpy(p.prev, v, sizeof(p.prev));
}

// True when the norms in the window vary less than the stillness limit.
bool WindowIsStill(const PositionState& p, int w) {
  double mean = 0, sq = 0;
  for (int i = 0; i < w; i++) mean += p.norm[i];
  mean /= w;
  for (int i = 0; i < w; i++) sq += (p.norm[i] - mean) * (p.norm[i] - mean);
  return sqrt(sq / w) < g_params.stillLimit;
}

// Mean of the window: one accepted position.
void WindowMean(const PositionState& p, int w, float q[3]) {
  for (int a = 0; a < 3; a++) {
    q[a] = 0;
    for (int i = 0; i < w; i++) q[a] += p.ring[a][i];
    q[a] /= (float)w;
  }
}

// Adds position q (not the first) as a row of the linear system: the second
// and third fill rows 0 and 1; later ones replace the row whose replacement
// gives the largest determinant, when that does not shrink it.
void AddRow(PositionState& p, const float q[3]) {
  float s = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  float r[3] = {p.ref[0] - q[0], p.ref[1] - q[1], p.ref[2] - q[2]};
  float value = p.ref_sq - s;
  if (p.accepted <= 3) {
    memcpy(&p.rows[(p.accepted - 2) * 3], r, sizeof(r));
    p.values[p.accepted - 2] = value;
    return;
  }
  int best = 0;
  float best_det = 0;
  for (int j = 0; j < 3; j++) {
    float m[9];
    memcpy(m, p.rows, sizeof(m));
    memcpy(&m[j * 3], r, sizeof(r));
    float d = Det3(m);
    if (j == 0 || fabsf(d) > fabsf(best_det)) {
      best = j;
      best_det = d;
    }
  }
  if (fabsf(p.det) <= fabsf(best_det)) {
    memcpy(&p.rows[best * 3], r, sizeof(r));
    p.values[best] = value;
    p.det = best_det;
  }
}

// Solves the rows for the sphere centre once the determinant passes the
// threshold; the offset is minus that centre.
bool SolveCentre(PositionState& p, float out[3]) {
  if (!(fabsf(p.det) > g_params.detThreshold)) return false;
  const float* m = p.rows;
  float inv[9];
  float id = 1.0f / p.det;
  inv[0] = (m[4] * m[8] - m[5] * m[7]) * id;
  inv[1] = (m[2] * m[7] - m[1] * m[8]) * id;
  inv[2] = (m[1] * m[5] - m[2] * m[4]) * id;
  inv[3] = (m[5] * m[6] - m[3] * m[8]) * id;
  inv[4] = (m[0] * m[8] - m[2] * m[6]) * id;
  inv[5] = (m[2] * m[3] - m[0] * m[5]) * id;
  inv[6] = (m[3] * m[7] - m[4] * m[6]) * id;
  inv[7] = (m[1] * m[6] - m[0] * m[7]) * id;
  inv[8] = (m[0] * m[4] - m[1] * m[3]) * id;
  for (int a = 0; a < 3; a++) {
    float c = inv[a * 3] * p.values[0] + inv[a * 3 + 1] * p.values[1] + inv[a * 3 + 2] * p.values[2];
    out[a] = -0.5f * c;
  }
  p.done = true;
  return true;
}

// Sphere fit step over one sample: a still window held long enough after the
// last accepted one becomes a position; true when a result is in `out`.
bool PositionStep(const MotionSample& smp, float out[3]) {
  PositionState& p = g_acc.pos;
  if (p.done) return false;
  p.window = WindowLength();
  const int w = p.window;
  const uint64_t t = smp.timestamp;
  const float v[3] = {smp.acc.x, smp.acc.y, smp.acc.z};
  if (p.first) {
    p.first = false;
    p.prev_time = t;
    p.last_accept = t;
    memcpy(p.prev, v, sizeof(p.prev));
  }
  PushSample(p, t, v, w);
  if (!WindowIsStill(p, w)) return false;
  if (!((double)t - (double)p.last_accept > g_params.minGap * 1000.0)) return false;

  p.accepted++;
  float q[3];
  WindowMean(p, w, q);
  bool finished = false;
  if (p.accepted == 1) {
    memcpy(p.ref, q, sizeof(q));
    p.ref_sq = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
  } else {
    AddRow(p, q);
    finished = SolveCentre(p, out);
  }
  p.last_accept = t;
  return finished;
}

bool FlatStep(const MotionSample& smp, float out[3]) {
  FlatState& f = g_acc.flat;
  const float v[3] = {smp.acc.x, smp.acc.y, smp.acc.z};
  for (int a = 0; a < 3; a++) f.mean[a] = (v[a] + f.count * f.mean[a]) / (float)(f.count + 1);
  f.count++;
  if (f.count < kFlatSamples) return false;
  float s = f.mean[2] < 0 ? -MOTION_GRAVITY : MOTION_GRAVITY;
  out[0] = -f.mean[0];
  out[1] = -f.mean[1];
  out[2] = s - f.mean[2];
  return true;
}

int Finish(const float result[3]) {
  float mapped[3];
  AccelLayout_Map(g_acc.layout, result, mapped);
  AccelOffsetRecord computed;
  AccelLayout_ToMilliG(mapped, &computed);
  AccelOffsetRecord current = {0, 0, 0};
  Tavi_LibCalHandler(kSensorAccel, kCalEvtAccelOffsetReq, &current);
  AccelOffsetRecord total;
  total.x = (int16_t)(uint16_t)((uint16_t)current.x + (uint16_t)computed.x);
  total.y = (int16_t)(uint16_t)((uint16_t)current.y + (uint16_t)computed.y);
  total.z = (int16_t)(uint16_t)((uint16_t)current.z + (uint16_t)computed.z);
  int rc = Tavi_LibCalHandler(kSensorAccel, kCalEvtAccelDone, &total);
  g_acc.in_progress = false;
  if (rc != 0) return kLibFail;
  CalNvm_WriteElement(kNvmAccelOffsets, &total, sizeof(total));
  return kLibCalResult;
}

}  // namespace

void AccelCal_Init(uint32_t layout) {
  g_acc.layout = layout;
  g_acc.type = kTypeNone;
  g_acc.in_progress = false;
  memset(&g_acc.flat, 0, sizeof(g_acc.flat));
  memset(&g_acc.pos, 0, sizeof(g_acc.pos));
  AccelOffsetRecord stored;
  if (CalNvm_ReadElement(kNvmAccelOffsets, &stored, sizeof(stored)) == 0)
    Tavi_LibCalHandler(kSensorAccel, kCalEvtAccelLoaded, &stored);
}

int AccelCal_StartCalibration(int type) {
  if (g_acc.in_progress) {
    LibLog(1, kLogModAccelCal, "Calibration already in progress");
    return kLibFail;
  }
  g_acc.type = type;
  int rc = kLibOk;
  if (type == kTypeFlat) {
    memset(&g_acc.flat, 0, sizeof(g_acc.flat));
  } else if (type == kTypePositions) {
    g_params = kDefaultParams;
    memset(&g_acc.pos, 0, sizeof(g_acc.pos));
    g_acc.pos.first = true;
  } else {
    rc = kLibFail;
  }
  g_acc.in_progress = true;
  return rc;
}

void AccelCal_Reset(void) {
  g_acc.type = kTypeNone;
  g_acc.in_progress = false;
}

int AccelCal_ProcessData(const MotionSample* samples, int count) {
  for (int i = 0; i < count && g_acc.in_progress; i++) {
    const MotionSample& s = samples[i];
    LibLog(3, kLogModAccelCal, "TempComp accel: x: %f y: %f z: %f", s.acc.x, s.acc.y, s.acc.z);
    float result[3];
    bool done = false;
    if (g_acc.type == kTypeFlat) {
      done = FlatStep(s, result);
    } else if (g_acc.type == kTypePositions) {
      done = PositionStep(s, result);
    }
    if (done) return Finish(result);
  }
  return kLibOk;
}

namespace {
float* ParamSlot(int id) {
  switch (id) {
    case kParamAccelStillLimit: return &g_params.stillLimit;
    case kParamAccelStillWindow: return &g_params.stillWindow;
    case kParamAccelMinGap: return &g_params.minGap;
    case kParamAccelDetThreshold: return &g_params.detThreshold;
    default: return nullptr;
  }
}
}  // namespace

int AccelCal_SetParam(int id, float value) { return ParamSlot_Set(ParamSlot(id), value); }

int AccelCal_GetParam(int id, float* value) { return ParamSlot_Get(ParamSlot(id), value); }
