/*
 * Calibrates the magnetometer while samples stream in. Each sample is corrected in place with the
 * current offsets and gains, and its corrected magnitude feeds a 24-entry ring from which the
 * accuracy status is derived. Once that ring is full, raw samples taken while the motion level is
 * high enough are decimated, checked for novelty and stored in a 256-slot buffer. After six stored
 * samples, each new one triggers a geometry check and a min/max or ellipsoid fit. An accepted fit
 * becomes the live calibration, is offered to the daemon and, if the daemon accepts it, is written
 * to the store.
 */
#include "MagCalibration.h"

#include <math.h>
#include <string.h>

#include "CalNvm.h"
#include "EllipsoidFit.h"
#include "LibLog.h"
#include "MagGeometry.h"
#include "MinMaxFit.h"
#include "MotionLib.h"
#include "ParamSlot.h"

namespace {

// With the default tolerance of 0.1 the band is 40.59 to 49.61 µT.
const float kNominalField = 45.1f;   // µT, centre of the status band
const int kRingSize = 24;
const int kBufferSize = 256;
const double kStillLevel = 0.17;     // motion level below which the device is still
// Each acceptance multiplies the DOP threshold by 0.95; from 0.35 the seventh acceptance reaches
// 0.244, which falls below the floor and resets it to 0.35.
const float kDopStart = 0.35f;
const float kDopFloor = 0.25f;
const double kDopShrink = 0.95;
const double kFitThresholdStart = 0.01;

// Tuning parameters 4-10 in id order, re-set to these defaults by an open.
struct MagCalParams {
  float minRadius;  // µT
  float tolerance;  // fraction
  float dopThreshold;
  float noiseLimit;  // µT
  float noveltyCos;
  float noveltyDist;     // µT
  float decimationRate;  // Hz
};
const MagCalParams kDefaultParams = {23.233608f, 0.1f, 0.35f, 2.0f, 0.9848f, 4.1488585f, 32.0f};

// These values are also the type numbers that MagCal_StartCalibration accepts.
enum Method { kMethodMinMax = 2, kMethodEllipsoid = 3 };

struct MagCalState {
  MagCalData cal;
  bool valid;
  int32_t status;
  int32_t method;
  float cal_dop;
  // Set by an accepted ellipsoid fit; it stops collection until the gyroscope reports idle.
  bool frozen;
  bool gyro_idle;

  float ring[kRingSize];
  int ring_index;
  float ring_sum;
  float ring_sumsq;
  bool ring_full;

  double last_time;  // seconds; 0 = none accepted yet

  MagSlot buffer[kBufferSize];
  // Next slot to fill; it wraps to 0 after slot 255, and wrapped then stays set.
  int write_index;
  bool enough;
  bool wrapped;

  double fit_threshold;
  MinMaxState minmax;
};

MagCalState g_mag;
// Tuning parameters live outside the state: they are readable and settable
// before the first open, and only an open resets them.
MagCalParams g_params = kDefaultParams;

bool AllNormal(const float v[6]) {
  for (int i = 0; i < 6; i++)
    if (!isnormal(v[i])) return false;
  // An exact zero fails isnormal, so offsets of exactly 0, as failed fits return, are always
  // refused.
  return v[3] != 0.0f && v[4] != 0.0f && v[5] != 0.0f;
}

void LoadStored() {
  MagCalData stored;
  // Any non-zero result, including a CRC mismatch, leaves the identity calibration in place.
  if (CalNvm_ReadElement(kNvmMagCal, &stored, sizeof(stored)) != 0) return;
  float v[6] = {stored.offset[0], stored.offset[1], stored.offset[2],
                stored.gain[0],   stored.gain[1],   stored.gain[2]};
  if (!AllNormal(v)) return;
  // Unlike Accept, this ignores the daemon's reply and adopts the stored values regardless.
  Tavi_LibCalHandler(kSensorMag, kCalEvtMagDone, &stored);
  g_mag.valid = true;
  g_mag.cal = stored;
  g_mag.cal_dop = g_params.dopThreshold;
  LibLog(2, kLogModMagCal,
         "Read NVM Mag : xOffset = %f yOffset = %f zOffset = %f xGain = %f yGain = %f zGain = %f "
         "retVal = %d\n",
         v[0], v[1], v[2], v[3], v[4], v[5], 0);
}

// Magnitude ring and accuracy status; false while the ring is still filling.
bool UpdateStatus(const float corrected[3]) {
  MagCalState& s = g_mag;
  // Status is 0 without a calibration, and 1 with one until the ring has filled.
  s.status = s.valid ? 1 : 0;
  float m = (float)sqrt((double)corrected[0] * corrected[0] + (double)corrected[1] * corrected[1] +
                        (double)corrected[2] * corrected[2]);
  // The sums are kept incrementally by removing the entry being overwritten; entries start at 0
  // from the memset in Init.
  float old = s.ring[s.ring_index];
  s.ring_sum = s.ring_sum - old + m;
  s.ring_sumsq = s.ring_sumsq - old * old + m * m;
  s.ring[s.ring_index] = m;
  if (++s.ring_index >= kRingSize) {
    s.ring_index = 0;
    s.ring_full = true;
  }
  // For the first 23 samples after Init, ProcessData stops at this point and neither decimates nor
  // collects.
  if (!s.ring_full) return false;

  float mean = s.ring_sum / kRingSize;
  // The running float sums drift by rounding; never take the root of a
  // slightly negative variance.
  float var = (s.ring_sumsq - s.ring_sum * s.ring_sum / kRingSize) / kRingSize;
  float noise = var > 0.0f ? sqrtf(var) : 0.0f;
  // lo starts at the sum of non-negative magnitudes, which is at least as large as any single
  // entry.
  float lo = s.ring_sum, hi = 0.0f;
  for (int i = 0; i < kRingSize; i++) {
    if (s.ring[i] < lo) lo = s.ring[i];
    if (s.ring[i] > hi) hi = s.ring[i];
  }
  float deviation = fmaxf(hi - mean, mean - lo);
  LibLog(3, kLogModMagCal, "Mag Status: magnitude avg noise: %f, %f, %f\n", m, mean, noise);
  if (s.valid) {
    float tol = g_params.tolerance;
    int band = (mean > kNominalField * (1 - tol) && mean < kNominalField * (1 + tol)) ? 1 : 0;
    if (deviation >= kNominalField * tol) band = 0;
    // Status ranges from 1 to 3. For example, mean 45, noise 1 and largest deviation 3 give 1 + 1
    // + 1 = 3 at the default settings, where the deviation limit is 4.51 µT.
    s.status = 1 + (noise < g_params.noiseLimit ? 1 : 0) + band;
  }
  return true;
}

bool Decimate(uint64_t timestamp, const float raw[3]) {
  MagCalState& s = g_mag;
  double t = timestamp / 1000.0;
  // The first sample only sets the reference time; it is never stored.
  if (s.last_time == 0.0) {
    s.last_time = t;
    return false;
  }
  double old = s.last_time;
  // At 32 Hz the gap has to exceed 31.25 ms, so with samples every 20 ms only every second one
  // passes (20 fails, 40 passes).
  bool accept = t - old > 1.0 / g_params.decimationRate;
  if (accept) {
    s.last_time = t;
    LibLog(3, kLogModMagCal, "Decimated sample: x y z t: %f, %f, %f, %llu\n", raw[0], raw[1], raw[2],
           (unsigned long long)timestamp);
  }
  // Millisecond times, kept to their low 32 bits as the log shows them.
  LibLog(3, kLogModMagCal, "Decimate Fn : newTime oldTime return: %u %u %i\n", (unsigned)(uint32_t)timestamp,
         (unsigned)(uint32_t)(uint64_t)(old * 1000.0), accept ? 1 : 0);
  return accept;
}

void Accept(const float v[6], float pdop) {
  MagCalState& s = g_mag;
  // A min/max result never freezes collection; only an ellipsoid result does.
  if (s.method == kMethodEllipsoid) s.frozen = true;
  s.valid = true;
  s.cal_dop = pdop;
  memcpy(s.cal.offset, v, 3 * sizeof(float));
  memcpy(s.cal.gain, v + 3, 3 * sizeof(float));
  MagCalData report = s.cal;
  // The in-memory calibration has already changed; only a 0 reply from the daemon causes the write
  // to the store.
  if (Tavi_LibCalHandler(kSensorMag, kCalEvtMagDone, &report) == 0) {
    LibLog(2, kLogModMagCal,
           "Write NVM Mag : xOffset = %f yOffset = %f zOffset = %f xGain = %f yGain = %f zGain = %f "
           "retVal = %d\n",
           v[0], v[1], v[2], v[3], v[4], v[5], 0);
    CalNvm_WriteElement(kNvmMagCal, &s.cal, sizeof(s.cal));
  }
  double p6 = (double)g_params.dopThreshold * kDopShrink;
  g_params.dopThreshold = p6 < kDopFloor ? kDopStart : (float)p6;
}

// Steps 12-17 once enough samples are collected.
void Evaluate() {
  MagCalState& s = g_mag;
  // Once the buffer has wrapped, all 256 slots are fitted.
  int n = s.wrapped ? kBufferSize : s.write_index - 1;
  MagGeometry geo;
  MagGeometry_Compute(s.buffer, n, &geo);
  // A singular geometry skips the fit, but the progress report is still sent.
  if (!geo.singular) {
    LibLog(3, kLogModMagCal, "Mag PDOP: pdop calDop caltype: %f, %f, %i", geo.pdop, s.cal_dop,
           s.method);
    float p6 = g_params.dopThreshold;
    // All three per-axis DOPs have to be below the threshold, and the mean radius above the
    // minimum (23.23 µT by default).
    if (geo.dop[0] < p6 && geo.dop[1] < p6 && geo.dop[2] < p6 &&
        geo.mean_radius > g_params.minRadius) {
      float v[6];
      int code;
      if (s.method == kMethodMinMax) {
        MinMaxFigures f;
        code = MinMax_Fit(&s.minmax, s.buffer, n, v, &f);
        if (!(f.covered && f.improves)) {
          LibLog(3, kLogModMagCal,
                 "MinMax refused: reach x %f %f y %f %f z %f %f of sphere radius %f, strength spread raw %f cal %f\n",
                 f.reach_low[0], f.reach_high[0], f.reach_low[1], f.reach_high[1], f.reach_low[2], f.reach_high[2],
                 f.sphere_radius, f.raw_spread, f.cal_spread);
        }
      } else {
        code = Ellipsoid_Fit(s.buffer, n, &s.fit_threshold, v);
      }
      // A fit is applied only when all six values pass AllNormal.
      if (code == MAG_FIT_DONE && AllNormal(v)) Accept(v, geo.pdop);
    }
  }
  // Per-axis DOPs, the current DOP threshold, the mean radius and the minimum radius.
  float report[6] = {geo.dop[0], geo.dop[1], geo.dop[2], g_params.dopThreshold, geo.mean_radius,
                     g_params.minRadius};
  Tavi_LibCalHandler(kSensorMag, kCalEvtMagProgress, report);
}

}  // namespace

void MagCal_Init(uint32_t /*config_word*/) {
  memset(&g_mag, 0, sizeof(g_mag));
  // Gains of 1 with zero offsets make the correction an identity until a calibration exists.
  g_mag.cal.gain[0] = g_mag.cal.gain[1] = g_mag.cal.gain[2] = 1.0f;
  g_mag.method = kMethodEllipsoid;
  g_mag.cal_dop = kDopStart;
  // An open discards any parameters set before it.
  g_params = kDefaultParams;
  g_mag.fit_threshold = kFitThresholdStart;
  g_mag.minmax.start_over = true;
  LoadStored();
}

int MagCal_StartCalibration(int type) {
  // Neither type clears the sample buffer. Restarting an ellipsoid run lowers the bar back to
  // 0.01, so the next fit only has to beat that again.
  if (type == kMethodEllipsoid) {
    g_mag.fit_threshold = kFitThresholdStart;
  } else if (type == kMethodMinMax) {
    g_mag.minmax.start_over = true;
  } else {
    return kLibFail;
  }
  g_mag.method = type;
  return kLibOk;
}

int MagCal_ProcessData(MotionSample* samples, int count, double motion_level) {
  MagCalState& s = g_mag;
  for (int i = 0; i < count; i++) {
    MagFields& f = samples[i].mag;
    const MagCalData& c = s.cal;
    LibLog(3, kLogModMagCal, "Raw Mag Sample: x y z: %f, %f, %f\n", f.x, f.y, f.z);
    LibLog(3, kLogModMagCal, "Mag Calibration: Offsets-xyz gains-xyz: %f, %f, %f, %f, %f, %f\n",
           c.offset[0], c.offset[1], c.offset[2], c.gain[0], c.gain[1], c.gain[2]);
    float raw[3] = {f.x, f.y, f.z};
    // The corrected values are written back into the caller's samples; raw keeps the uncorrected
    // reading for fitting.
    f.x = (f.x - c.offset[0]) / c.gain[0];
    f.y = (f.y - c.offset[1]) / c.gain[1];
    f.z = (f.z - c.offset[2]) / c.gain[2];
    LibLog(3, kLogModMagCal, "Calibrated Mag Sample: x y z calflag: %f, %f, %f, %d\n", f.x, f.y, f.z,
           s.valid ? 1 : 0);
    float corrected[3] = {f.x, f.y, f.z};
    if (!UpdateStatus(corrected)) continue;

    // Returning, rather than continuing, leaves the rest of the batch uncorrected and out of the
    // status ring.
    if (!s.gyro_idle && s.frozen) return kLibOk;
    // Collection goes on only while the motion level is at least 0.17.
    if (motion_level < kStillLevel) return kLibOk;
    if (!Decimate(samples[i].timestamp, raw)) continue;
    // The candidate is compared against all 256 slots, empty ones included.
    if (!MagGeometry_IsNovel(s.buffer, kBufferSize, raw, g_params.noveltyCos,
                             g_params.noveltyDist))
      continue;

    MagSlot& slot = s.buffer[s.write_index];
    slot.x = raw[0];
    slot.y = raw[1];
    slot.z = raw[2];
    slot.t_ms = samples[i].timestamp;
    s.write_index++;
    // Six stored samples are enough to start evaluating.
    if (s.write_index > 5) s.enough = true;
    if (s.write_index > kBufferSize - 1) {
      s.write_index = 0;
      s.wrapped = true;
    }
    if (!s.enough) continue;
    Evaluate();
  }
  return kLibOk;
}

int MagCal_GetStatus(void) { return g_mag.status; }

void MagCal_SetGyroIdle(int idle) {
  g_mag.gyro_idle = idle != 0;
  // Idle lifts the freeze that an ellipsoid acceptance set.
  if (idle) g_mag.frozen = false;
}

namespace {
// Maps ids 4 to 10 onto the tunable fields; any other id gives null.
float* ParamSlot(int id) {
  switch (id) {
    case kParamMagMinRadius: return &g_params.minRadius;
    case kParamMagTolerance: return &g_params.tolerance;
    case kParamMagDopThreshold: return &g_params.dopThreshold;
    case kParamMagNoiseLimit: return &g_params.noiseLimit;
    case kParamMagNoveltyCos: return &g_params.noveltyCos;
    case kParamMagNoveltyDist: return &g_params.noveltyDist;
    case kParamMagDecimationRate: return &g_params.decimationRate;
    default: return nullptr;
  }
}
}  // namespace

int MagCal_SetParam(int id, float value) { return ParamSlot_Set(ParamSlot(id), value); }

int MagCal_GetParam(int id, float* value) { return ParamSlot_Get(ParamSlot(id), value); }
