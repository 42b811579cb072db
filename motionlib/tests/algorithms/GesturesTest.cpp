// Pedometer, tap/flag timing, shake and tilt detectors, and the gesture
// group's duplicate guard and configuration check.

#include <math.h>

#include <gtest/gtest.h>

#include "Gestures.h"
#include "MotionLib.h"
#include "Pedometer.h"
#include "RecordingHandlers.h"
#include "ShakeDetector.h"
#include "TapDetector.h"
#include "TiltDetector.h"

namespace {

// Field order follows TiltConfig; the tests below change flipLimit, historyFactor, flatWeight and
// repeatRateHz from this record.
const TiltConfig kTilt = {1, 5, 1, 1.2f, 0.4f, 0.7f, -0.3f};

MotionSample Acc(float x, float y, float z, uint64_t t, uint8_t status = 0) {
  MotionSample s;
  memset(&s, 0, sizeof(s));
  s.acc.status = status;
  s.acc.x = x;
  s.acc.y = y;
  s.acc.z = z;
  s.timestamp = t;
  return s;
}

// Passes the config's leading bytes as the six words Gestures_Init takes.
int InitGroup(const TiltConfig& c, uint32_t sensitivity = 0) {
  uint32_t words[6];
  memcpy(words, &c, sizeof words);
  return Gestures_Init(words, sensitivity);
}

}  // namespace

TEST(Pedometer, ThresholdsBySensitivity) {
  Pedometer p;
  p.Init(32, 0);
  // Sensitivity 0 gives 9.8017 + 2.2. Each level lowers the threshold by 0.55, and out-of-range
  // sensitivity 9 falls back to level 0.
  EXPECT_NEAR(12.0017f, p.threshold(), 1e-4);
  p.Init(32, 1);
  EXPECT_NEAR(11.4517f, p.threshold(), 1e-4);
  p.Init(32, 2);
  EXPECT_NEAR(10.9017f, p.threshold(), 1e-4);
  p.Init(32, 9);
  EXPECT_NEAR(12.0017f, p.threshold(), 1e-4);
}

TEST(Pedometer, SingleLoudSampleIsAStepAndTheRefractoryLastsEightSamples) {
  Pedometer p;
  p.Init(32, 0);
  const float quiet[3] = {0, 0, 9.8f}, loud[3] = {0, 0, 12.1f};
  uint64_t t = 1000;
  EXPECT_EQ(0, p.Step(t, quiet).step);
  EXPECT_EQ(0, p.Step(t += 31, quiet).active);
  // 12.1 exceeds the 12.0017 threshold, so the third sample is a step; the first sample only arms
  // the detector.
  PedStepRecord r = p.Step(t += 31, loud);
  EXPECT_EQ(1, r.step);
  EXPECT_EQ(1, r.active);
  // Samples 31 ms apart (about 32 Hz); a loud sample counts again only on the ninth after a step.
  for (int i = 1; i <= 8; i++) EXPECT_EQ(0, p.Step(t += 31, loud).step) << i;
  EXPECT_EQ(1, p.Step(t += 31, loud).step);  // the ninth sample after
  // Active while the last step is younger than 1501 ms.
  const uint64_t step_time = t;
  EXPECT_EQ(1, p.Step(step_time + 1500, quiet).active);
  EXPECT_EQ(0, p.Step(step_time + 1501, quiet).active);
}

TEST(Pedometer, LoudFirstSampleAfterOpenOnlyArms) {
  Pedometer p;
  p.Init(32, 0);
  const float loud[3] = {0, 0, 13.0f};
  EXPECT_EQ(0, p.Step(1000, loud).step);
  EXPECT_EQ(1, p.Step(1031, loud).step);
}

TEST(TapDetector, DoubleTapNeedsMoreThan75AndAtMost399Ms) {
  TapDetector d;
  d.Init();
  EXPECT_EQ(kTapNone, d.TapStep(0x20, 1000));
  EXPECT_EQ(kTapNone, d.TapStep(0x20, 1050));   // too soon: ignored
  EXPECT_EQ(kTapNone, d.TapStep(0, 1400));
  EXPECT_EQ(kTapTimedOut, d.TapStep(0, 1401));  // lone tap times out
  EXPECT_EQ(kTapNone, d.TapStep(0x20, 2000));
  EXPECT_EQ(kTapDouble, d.TapStep(0x20, 2200));
  EXPECT_EQ(kTapNone, d.TapStep(0x20, 2260));   // lock-out
  EXPECT_EQ(kTapNone, d.TapStep(0x20, 2300));   // leaves the lock-out only
  EXPECT_EQ(kTapNone, d.TapStep(0x20, 2400));   // a new first tap
  EXPECT_EQ(kTapDouble, d.TapStep(0x20, 2799));
}

TEST(TapDetector, SecondEventFlagAtMostOncePer101Ms) {
  TapDetector d;
  d.Init();
  EXPECT_TRUE(d.FlagStep(0x40, 1000));
  // 100 ms after the last flag is inside the 101 ms spacing; 0x20 is not the flag bit.
  EXPECT_FALSE(d.FlagStep(0x40, 1100));
  EXPECT_FALSE(d.FlagStep(0x20, 1300));
  TapDetector e;
  e.Init();
  EXPECT_TRUE(e.FlagStep(0x40, 1000));
  EXPECT_TRUE(e.FlagStep(0x40, 1101));
}

TEST(ShakeDetector, VigorousShakeOnXReportsOnlyX) {
  ShakeDetector s;
  s.Init(64, 7);
  int32_t mask = 0;
  for (int i = 0; i < 128 && mask == 0; i++) {
    // x switches between ±20 m/s² every eight samples, a vigorous square wave on x alone.
    const float v[3] = {(i / 8) % 2 ? 20.0f : -20.0f, 0.0f, 9.8f};
    mask = s.Step(v);
  }
  EXPECT_NE(0, mask & 3);
  // Bits 0 and 1 belong to x; any higher bit would mean a y or z report.
  EXPECT_EQ(0, mask & ~3);
  ShakeDetector calm;
  calm.Init(64, 7);
  for (int i = 0; i < 512; i++) {
    // A 0.3 m/s² sine stays below the shake level for all 512 samples.
    const float v[3] = {0.3f * (float)sin(i * 0.1), 0.0f, 9.8f};
    ASSERT_EQ(0, calm.Step(v));
  }
}

TEST(TiltDetector, ReportsFaceUpThenPortraitAfterTheSlowLowPass) {
  ASSERT_TRUE(TiltDetector::Valid(kTilt));
  TiltConfig bad = kTilt;
  bad.flipLimit = 0.1f;
  EXPECT_FALSE(TiltDetector::Valid(bad));
  bad = kTilt;
  bad.historyFactor = 1.6f;
  EXPECT_FALSE(TiltDetector::Valid(bad));

  TiltConfig on_change = kTilt;
  // A repeat rate of 0 makes the detector report only on changes.
  on_change.repeatRateHz = 0;
  TiltDetector d;
  d.Init(on_change, 32);
  TiltEvents ev;
  const float flat[3] = {0, 0, 9.8f}, upright[3] = {0, 9.8f, 0};
  int events = 0;
  for (int i = 0; i < 32; i++) {
    d.Step(flat, &ev);
    if (ev.orientation) {
      events++;
      EXPECT_EQ(1, ev.face);
    }
  }
  EXPECT_EQ(1, events);  // reported once, after 0.3 s of stability
  bool portrait = false;
  // The detector gets up to 20 s at 32 Hz for the slow low-pass to reach portrait.
  for (int i = 0; i < 32 * 20 && !portrait; i++) {
    d.Step(upright, &ev);
    portrait = ev.orientation && ev.cls == 0 && ev.face == 0;
  }
  EXPECT_TRUE(portrait);
}

TEST(Gestures, RejectsBadTiltRecordAndEmitsStepsAndTaps) {
  TiltConfig bad = kTilt;
  bad.flatWeight = 0.2f;
  EXPECT_EQ(9, InitGroup(bad));
  ASSERT_EQ(0, InitGroup(kTilt));
  g_rec.Clear();
  // Taps 200 ms apart fall inside the double-tap window and yield one event selected by (0, 3).
  MotionSample taps[2] = {Acc(0, 0, 9.8f, 1000, 0x20), Acc(0, 0, 9.8f, 1200, 0x20)};
  Gestures_ProcessData(taps, 2);
  EXPECT_EQ(1, g_rec.Count(g_rec.mui, 0, 3));
  // A null sample pointer is rejected with result code 3.
  EXPECT_EQ(3, Gestures_ProcessData(nullptr, 1));
}

TEST(Gestures, RepeatedTimestampsReachTheResamplersOnce) {
  auto run = [](bool duplicate) {
    InitGroup(kTilt);
    g_rec.Clear();
    for (int i = 0; i < 300; i++) {
      // Six loud samples every 40 (400 ms) over 3 s of 10 ms samples give eight bursts, at i = 0,
      // 40, …, 280.
      float z = 9.8f + ((i % 40) < 6 ? 4.0f : 0.0f);  // a step every 400 ms
      MotionSample s = Acc(0, 0.5f, z, 1000 + 10 * i);
      Gestures_ProcessData(&s, 1);
      if (duplicate) {
        // Has the same timestamp but different values; the two runs can only match if the
        // duplicate is dropped.
        MotionSample again = Acc(0, 5.0f, 20.0f, 1000 + 10 * i);  // same time, other values
        Gestures_ProcessData(&again, 1);
      }
    }
    std::vector<RecordedEvent> steps;
    for (const auto& e : g_rec.mui)
      if (e.event == 6) steps.push_back(e);
    return steps;
  };
  auto plain = run(false);
  auto doubled = run(true);
  ASSERT_EQ(plain.size(), doubled.size());
  int step_count = 0;
  for (size_t i = 0; i < plain.size(); i++) {
    EXPECT_EQ(0, memcmp(plain[i].data, doubled[i].data, 8)) << i;
    step_count += plain[i].As<int32_t>();
  }
  // The eight bursts must sum to eight steps across the recorded step events.
  EXPECT_EQ(8, step_count);
}
