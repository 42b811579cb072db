// MUI half of the motion library: open/close life cycle and the dispatch of
// raw samples to the gesture group and, through the interpolating resamplers
// and the synchronising FIFOs, to the e-compass and the virtual gyroscope.

#include <string.h>

#include <atomic>

#include "CalNvm.h"
#include "Gestures.h"
#include "MotionLib.h"
#include "Orientation.h"
#include "Srm.h"
#include "SyncFifo.h"
#include "VirtualGyro.h"

namespace {

std::atomic<bool> g_open{false};
std::atomic<bool> g_is_open_answer{false};

// Fixed resampler instances of the orientation and gyroscope feeds (the
// gesture group keeps its predicting resamplers itself).
SrmState g_accel_gyro_srm;     // 64 Hz, interpolating -> gyroscope FIFO ch 0
SrmState g_accel_compass_srm;  // 32 Hz, interpolating -> e-compass FIFO ch 0
SrmState g_mag_gyro_srm;       // 64 Hz, interpolating -> gyroscope FIFO ch 1
SrmState g_mag_compass_srm;    // 32 Hz, interpolating -> e-compass FIFO ch 1
SrmState g_gyro_slot_srm;      // 32 Hz, interpolating; nothing feeds it

SyncFifo g_compass_fifo;  // 32 Hz
SyncFifo g_gyro_fifo;     // 64 Hz

const int kGyroFeedMax = 100;
const int kCompassFeedMax = 32;
const int kFifoMaxPairs = 5;
ResampledSample g_out[kGyroFeedMax];  // per-call resampler output

const int kChannelAccel = 0;
const int kChannelMag = 1;

void RunGyroFrame(const ResampledSample* frame) {
  const ResampledSample& a = frame[kChannelAccel];
  const ResampledSample& m = frame[kChannelMag];
  const double accel[3] = {a.x, a.y, a.z};
  const double mag[3] = {m.x, m.y, m.z};
  VGyro_Step(accel, mag, a.t);
}

void RunCompassFrame(const ResampledSample* frame) {
  const ResampledSample& a = frame[kChannelAccel];
  const ResampledSample& m = frame[kChannelMag];
  const float accel[3] = {a.x, a.y, a.z};
  const float mag[3] = {m.x, m.y, m.z};
  Orientation_Step(accel, mag, static_cast<uint64_t>(a.t * 1000.0));
}

// Resamples one raw value through `srm` and pushes every output into
// `channel` of `fifo`, running `step` for each synchronised frame.
void Feed(SrmState* srm, int max_out, SyncFifo* fifo, int channel, const ResampledSample& raw,
          void (*step)(const ResampledSample*)) {
  int n = Srm_Process(srm, &raw, g_out, max_out);
  for (int i = 0; i < n; ++i) {
    ResampledSample frame[SYNC_FIFO_CHANNELS];
    if (SyncFifo_Push(fifo, channel, &g_out[i], frame, kFifoMaxPairs) == 1) step(frame);
  }
}

void FeedSample(int channel, const ResampledSample& raw) {
  SrmState* gyro_srm = channel == kChannelAccel ? &g_accel_gyro_srm : &g_mag_gyro_srm;
  SrmState* compass_srm = channel == kChannelAccel ? &g_accel_compass_srm : &g_mag_compass_srm;
  Feed(gyro_srm, kGyroFeedMax, &g_gyro_fifo, channel, raw, RunGyroFrame);
  Feed(compass_srm, kCompassFeedMax, &g_compass_fifo, channel, raw, RunCompassFrame);
}

ResampledSample ToResampled(uint64_t timestamp_ms, float x, float y, float z) {
  ResampledSample r;
  r.t = static_cast<double>(timestamp_ms) * 0.001;
  r.x = x;
  r.y = y;
  r.z = z;
  return r;
}

}  // namespace

int LibMui_Open(const MuiConfig* config) {
  if (g_open.load()) return kLibAlreadyOpen;
  if (config == nullptr) return kLibFail;
  CalNvm_Open();  // result ignored: CAL reports store failures

  uint32_t tilt_words[6];
  static_assert(sizeof tilt_words == sizeof config->tilt, "tilt record is six words");
  memcpy(tilt_words, &config->tilt, sizeof tilt_words);
  int gestures = Gestures_Init(tilt_words, static_cast<uint32_t>(config->pedSensitivity));
  if (gestures != kLibOk) return gestures;

  Orientation_Init();
  Srm_Init(&g_accel_gyro_srm, 64, kSrmInterpolate);
  Srm_Init(&g_accel_compass_srm, 32, kSrmInterpolate);
  Srm_Init(&g_mag_gyro_srm, 64, kSrmInterpolate);
  Srm_Init(&g_mag_compass_srm, 32, kSrmInterpolate);
  Srm_Init(&g_gyro_slot_srm, 32, kSrmInterpolate);
  SyncFifo_Init(&g_compass_fifo, 32, 2);
  SyncFifo_Init(&g_gyro_fifo, 64, 2);
  VGyro_Init();

  g_open.store(true);
  g_is_open_answer.store(true);
  return kLibOk;
}

int LibMui_Close() {
  g_is_open_answer.store(false);
  if (!g_open.exchange(false)) return kLibNotOpen;
  return CalNvm_Close();
}

bool LibMui_IsOpen() { return g_is_open_answer.load(); }

int LibMui_ProcessData(int sensor, MotionSample* samples, int count) {
  if (!g_open.load()) return kLibFail;
  if (samples == nullptr) return kLibNullSamples;
  switch (sensor) {
    case kSensorAccel:
      Gestures_ProcessData(samples, count);  // its 3 is not passed on
      for (int i = 0; i < count; ++i) {
        const AccelFields& a = samples[i].acc;
        FeedSample(kChannelAccel, ToResampled(samples[i].timestamp, a.x, a.y, a.z));
      }
      return kLibOk;
    case kSensorMag:
      for (int i = 0; i < count; ++i) {
        const MagFields& m = samples[i].mag;
        FeedSample(kChannelMag, ToResampled(samples[i].timestamp, m.x, m.y, m.z));
      }
      return kLibOk;
    case kSensorGyroSlot:
      return kLibOk;
    default:
      return kLibBadSensor;
  }
}
