/*
 * Runs the accelerometer gesture detectors over one batch of samples and reports every event to
 * the daemon. Tap and flag detection first read the raw status and timestamp of every sample.
 * After that, each sample with a new timestamp is resampled twice: at 64 Hz for the shake detector
 * and at 32 Hz for the pedometer and the tilt detector. All detector and resampler state lives in
 * one static group that Gestures_Init resets.
 */
#include "Gestures.h"

#include <string.h>

#include "MotionLib.h"
#include "Pedometer.h"
#include "ShakeDetector.h"
#include "Srm.h"
#include "TapDetector.h"
#include "TiltDetector.h"

namespace {

const uint32_t kShakeRate = 64;
const uint32_t kPedRate = 32;
const int kMaxOut = 100;

struct GestureGroup {
  TapDetector tap;
  ShakeDetector shake;
  Pedometer ped;
  TiltDetector tilt;
  SrmState shake_srm;
  SrmState ped_srm;
  // Reset to 0 by Init, so a first sample stamped 0 is skipped as a duplicate.
  uint64_t prev_time;  // duplicate guard
  // One output buffer is shared by both resamplers; the shake outputs are used up before the
  // pedometer resampler overwrites them.
  ResampledSample out[kMaxOut];
};

GestureGroup g_group;

void Emit(int event, void* data) { Tavi_LibMuiHandler(kSensorAccel, event, data); }

}  // namespace

int Gestures_Init(const uint32_t tilt_words[6], uint32_t ped_sensitivity) {
  TiltConfig tilt;
  memcpy(&tilt, tilt_words, sizeof(tilt));
  if (!TiltDetector::Valid(tilt)) return kLibBadTiltConfig;
  GestureGroup& g = g_group;
  g.tap.Init();
  g.shake.Init(kShakeRate, 7);
  g.tilt.Init(tilt, kPedRate);
  g.ped.Init(kPedRate, ped_sensitivity);
  Srm_Init(&g.shake_srm, kShakeRate, kSrmPredict);
  Srm_Init(&g.ped_srm, kPedRate, kSrmPredict);
  g.prev_time = 0;
  return kLibOk;
}

int Gestures_ProcessData(const MotionSample* samples, int count) {
  if (samples == nullptr || samples == reinterpret_cast<const MotionSample*>(1)) return kLibNullSamples;
  GestureGroup& g = g_group;
  for (int i = 0; i < count; i++) {
    // The tap and flag pass covers the whole batch, duplicates included, before any resampling.
    int tap = g.tap.TapStep(samples[i].acc.status, samples[i].timestamp);
    if (tap != kTapNone) Emit(tap, nullptr);
    if (g.tap.FlagStep(samples[i].acc.status, samples[i].timestamp)) Emit(kMuiEvtSecondFlag, nullptr);
  }

  int rc = kLibOk;
  for (int i = 0; i < count; i++) {
    const MotionSample& s = samples[i];
    // Repeated timestamps are dropped here because a zero time step would reach the resamplers.
    if (s.timestamp == g.prev_time) continue;
    g.prev_time = s.timestamp;
    ResampledSample in;
    // Milliseconds to seconds, the time unit of the resamplers.
    in.t = s.timestamp * 0.001;
    in.x = s.acc.x;
    in.y = s.acc.y;
    in.z = s.acc.z;

    int n = Srm_Process(&g.shake_srm, &in, g.out, kMaxOut);
    // rc is never reset within the batch, so a single empty resampler output marks the whole batch
    // 3.
    if (n < 1) rc = kLibNullSamples;
    for (int k = 0; k < n; k++) {
      const float v[3] = {g.out[k].x, g.out[k].y, g.out[k].z};
      int32_t mask = g.shake.Step(v);
      if (mask != 0) Emit(kMuiEvtShake, &mask);
    }

    n = Srm_Process(&g.ped_srm, &in, g.out, kMaxOut);
    if (n < 1) rc = kLibNullSamples;
    for (int k = 0; k < n; k++) {
      const float v[3] = {g.out[k].x, g.out[k].y, g.out[k].z};
      // The step record is emitted for every 32 Hz output, not just when a step occurs; its time
      // goes back to milliseconds.
      PedStepRecord step = g.ped.Step((uint64_t)(g.out[k].t * 1000.0), v);
      Emit(kMuiEvtStep, &step);
      TiltEvents ev;
      g.tilt.Step(v, &ev);
      if (ev.orientation) {
        int32_t pair[2] = {ev.cls, ev.face};
        Emit(kMuiEvtOrientationChange, pair);
      }
      if (ev.flat) Emit(kMuiEvtFlat, &ev.flat_code);
    }
  }
  return rc;
}
