// What a media player meets with real files: damaged streams (one that
// cannot be decoded at all is reported, frames of a damaged one keep their
// input times), seeking (flush, then access units from an IDR give ffmpeg's
// frames of that IDR on), films longer than 35.8 minutes (64-bit times on
// every entry point, also on the 32-bit handset) and crops no picture can
// have. Built against each library.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <OMX_Core.h>
#include <utils/Errors.h>

#include "DecodeSession.h"
#include "OmxPublicInterface.h"
#include "UdpListener.h"
#include "WrapperSession.h"
#include "media_testing/Clips.h"
#include "media_testing/MediaFaults.h"
#include "media_testing/TestWindow.h"

namespace {

using Units = std::vector<std::vector<uint8_t>>;

const long long kTwoHoursUs = 2LL * 3600 * 1000 * 1000;

// Six flipped bits in every `step`-th access unit from the second on,
// past each unit's first 8 bytes (start code and slice header start), the
// same ones for the same seed.
void FlipBits(Units* units, size_t step, uint32_t seed) {
  for (size_t i = 1; i < units->size(); i += step) {
    std::vector<uint8_t>& u = (*units)[i];
    for (int k = 0; k < 6; ++k) {
      seed = seed * 1103515245u + 12345u;
      if (u.size() > 8) u[8 + (seed >> 8) % (u.size() - 8)] ^= static_cast<uint8_t>(1u << (seed % 8));
    }
  }
}

std::string Clip(int width, int height, int frames, int gop, int bframes) {
  media_testing::ClipRecipe recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.frames = frames;
  recipe.gop = gop;
  recipe.bframes = bframes;
  std::string error;
  std::string path = media_testing::MakeClip(recipe, &error);
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

// NAL unit type of every NAL unit in an access unit.
std::vector<int> NalTypes(const std::vector<uint8_t>& unit) {
  std::vector<int> types;
  for (size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) types.push_back(unit[i + 3] & 0x1f);
  }
  return types;
}

bool IsIdr(const std::vector<uint8_t>& unit) {
  for (int t : NalTypes(unit)) {
    if (t == 5) return true;
  }
  return false;
}

// The unit without its NAL units of this type.
std::vector<uint8_t> WithoutNal(const std::vector<uint8_t>& unit, int type) {
  std::vector<size_t> starts;
  for (size_t i = 0; i + 3 < unit.size(); ++i) {
    if (unit[i] == 0 && unit[i + 1] == 0 && unit[i + 2] == 1) starts.push_back(i);
  }
  std::vector<uint8_t> out;
  for (size_t k = 0; k < starts.size(); ++k) {
    size_t begin = k == 0 ? 0 : starts[k];
    size_t end = k + 1 < starts.size() ? starts[k + 1] : unit.size();
    if ((unit[starts[k] + 3] & 0x1f) == type) continue;
    out.insert(out.end(), unit.begin() + static_cast<long>(begin),
               unit.begin() + static_cast<long>(end));
  }
  return out;
}

// ffmpeg's frames of these units as a stream of their own.
std::vector<std::string> FfmpegOf(const Units& units, const std::string& name) {
  std::string path = media_testing::ClipCacheDir() + "/" + name + ".h264";
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const auto& u : units) out.write(reinterpret_cast<const char*>(u.data()), u.size());
  out.close();
  return media_testing::FfmpegFrameMd5(path);
}

class SeekAndDamageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetMediaFaults();
    media_testing::ResetOmxCounters();
  }
  void TearDown() override { media_testing::ResetMediaFaults(); }
};

// A stream of which no unit can be decoded (its only sequence parameter set
// lost) is reported at the end of input with its own code, through the
// error callback, the sticky error and deinit, and one diagnostics line.
TEST_F(SeekAndDamageTest, StreamWithoutAnyPictureIsReportedWithItsOwnCode) {
  DiagnosticsWatch diagnostics;
  ASSERT_TRUE(diagnostics.ok());
  Units units = media_testing::ReadAccessUnits(Clip(320, 240, 12, 300, 0));
  ASSERT_EQ(12u, units.size());
  units[0] = WithoutNal(units[0], 7);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(units));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(FRAMA_STREAM_UNDECODABLE, omx_interface_deinit(s.handle()));
  EXPECT_EQ(FRAMA_STREAM_UNDECODABLE, omx_interface_error(s.handle()));
  EXPECT_EQ(1, s.errorCalls.load());
  EXPECT_EQ(FRAMA_STREAM_UNDECODABLE, s.errorCode1.load());
  EXPECT_EQ(12, s.errorCode2.load());
  EXPECT_EQ(0, s.outputCalls.load());
  EXPECT_TRUE(diagnostics.WaitFor("STREAM NOT DECODABLE: 12 access units gave no picture"));
  EXPECT_STREQ("Stream could not be decoded: no access unit gave a picture.",
               resultDescription(FRAMA_STREAM_UNDECODABLE));
}

// Joined after its first IDR, a stream recovers at the next one: not an error.
TEST_F(SeekAndDamageTest, StreamRecoveringAtALaterIdrIsNoError) {
  Units units = media_testing::ReadAccessUnits(Clip(320, 240, 12, 6, 0));
  Units joined(units.begin() + 2, units.end());
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(joined));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  EXPECT_EQ(0, s.errorCalls.load());
  EXPECT_GE(s.outputCalls.load(), 6);
}

// Flipped bits (B-frames, so pictures leave out of decoding order): every
// frame offered and shown carries the time of an access unit sent.
TEST_F(SeekAndDamageTest, DamagedStreamShowsOnlyFramesWithInputTimes) {
  Units units = media_testing::ReadAccessUnits(Clip(320, 240, 40, 12, 2));
  FlipBits(&units, 3, 12345u);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(units));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  std::set<int64_t> sent;
  for (size_t i = 0; i < units.size(); ++i) sent.insert(static_cast<int64_t>(i) * 40000);
  EXPECT_GT(s.timestamps.size(), 20u);
  for (int64_t t : s.timestamps) EXPECT_TRUE(sent.count(t)) << "offered at " << t;
#ifdef FRAMA_NATIVE_WINDOW
  for (const auto& f : media_testing::ShownFrames(s.window())) {
    EXPECT_TRUE(sent.count(f.timestampUs)) << "shown at " << f.timestampUs;
  }
#endif
}

// The same two on a clip nobody here wrote: realshort.mp4 of Debian's
// python3-imageio 2.4.1-5 (BSD-2-Clause; imageio/resources/images/; H.264
// High 320x240, 36 frames, IDRs at 0 and 29, no B-frames), its video as
// Annex B, fetched at first use (media_testing::RealClip). Without the
// registry both skip.
TEST_F(SeekAndDamageTest, RealClipWithoutItsSpsIsReportedWithItsOwnCode) {
  std::string error;
  const std::string clip = media_testing::RealClip(media_testing::kImageioRealShort, &error);
  if (clip.empty()) GTEST_SKIP() << error;
  Units units = media_testing::ReadAccessUnits(clip);
  ASSERT_EQ(36u, units.size());
  for (auto& u : units) u = WithoutNal(u, 7);  // every copy lost, so no IDR recovers
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(units));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(FRAMA_STREAM_UNDECODABLE, omx_interface_deinit(s.handle()));
  EXPECT_EQ(1, s.errorCalls.load());
  EXPECT_EQ(FRAMA_STREAM_UNDECODABLE, s.errorCode1.load());
  EXPECT_EQ(36, s.errorCode2.load());
  EXPECT_EQ(0, s.outputCalls.load());
}

TEST_F(SeekAndDamageTest, RealClipWithFlippedBitsShowsOnlyFramesWithInputTimes) {
  std::string error;
  const std::string clip = media_testing::RealClip(media_testing::kImageioRealShort, &error);
  if (clip.empty()) GTEST_SKIP() << error;
  Units units = media_testing::ReadAccessUnits(clip);
  FlipBits(&units, 2, 777u);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(units));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  // No B-frames: each input time at most once, in order (a frame without
  // its own time would repeat one, e.g. 0).
  auto expectInputTimes = [](const std::vector<int64_t>& times, const char* what) {
    for (size_t k = 0; k < times.size(); ++k) {
      EXPECT_TRUE(times[k] % 40000 == 0 && times[k] < 36 * 40000) << what << " at " << times[k];
      if (k > 0) {
        EXPECT_LT(times[k - 1], times[k]) << what;
      }
    }
  };
  EXPECT_GT(s.timestamps.size(), 18u);
  expectInputTimes(s.timestamps, "offered");
#ifdef FRAMA_NATIVE_WINDOW
  std::vector<int64_t> shown;
  for (const auto& f : media_testing::ShownFrames(s.window())) shown.push_back(f.timestampUs);
  expectInputTimes(shown, "shown");
#endif
}

// Flat interface (libFrama16 shows on the window; libFrama9 offers frames,
// whose times are checked): flush at several points, including after the
// end of input and twice in a row, then units from the next IDR.
TEST_F(SeekAndDamageTest, FlushThenUnitsFromAnIdrGiveFfmpegsFramesFromThere) {
  const Units units = media_testing::ReadAccessUnits(Clip(320, 240, 36, 9, 2));
  ASSERT_EQ(36u, units.size());
  const bool pixels = media_testing::ComponentDecodesPixels();
  (void)pixels;  // frames are compared on the window build
  struct Seek {
    size_t at;      // units sent before the flush
    bool ended;     // end of input sent (and its last frame out) before it
    int flushes;
  };
  for (const Seek& seek : {Seek{4, false, 1}, Seek{16, false, 2}, Seek{36, true, 1}}) {
    size_t idr = seek.at;
    while (idr < units.size() && !IsIdr(units[idr])) ++idr;
    if (seek.ended) idr = 9;  // back to an earlier IDR
    ASSERT_LT(idr, units.size());
    Units tail(units.begin() + static_cast<long>(idr), units.end());
    const std::vector<std::string> expected = FfmpegOf(tail, "seek-tail-" + std::to_string(idr));
    ASSERT_FALSE(expected.empty());

    DecodeSession s;
    ASSERT_TRUE(s.Create());
    ASSERT_EQ(0, s.Init(320, 240));
    ASSERT_TRUE(s.Feed(Units(units.begin(), units.begin() + static_cast<long>(seek.at))));
    if (seek.ended) {
      ASSERT_EQ(0, s.SendEnd());
      for (int i = 0; i < 800 && s.outputCalls.load() < 36; ++i) usleep(10000);
      ASSERT_EQ(36, s.outputCalls.load());
    }
    for (int i = 0; i < seek.flushes; ++i) ASSERT_EQ(0, omx_interface_flush(s.handle()));
    const size_t offeredBefore = static_cast<size_t>(s.outputCalls.load());
#ifdef FRAMA_NATIVE_WINDOW
    const size_t shownBefore = s.ShownMd5().size();
#endif
    usleep(20000);  // nothing from before the flush arrives late
    EXPECT_EQ(offeredBefore, static_cast<size_t>(s.outputCalls.load()));
    for (size_t i = idr; i < units.size(); ++i) {
      for (;;) {
        int rc = omx_interface_send_input_data(s.handle(), const_cast<uint8_t*>(units[i].data()),
                                               static_cast<unsigned>(units[i].size()),
                                               static_cast<long long>(i) * 40000);
        if (rc == 0) break;
        ASSERT_EQ(-1, rc);
        s.WaitForInput();
      }
    }
    ASSERT_EQ(0, s.SendEnd());
    ASSERT_EQ(0, omx_interface_deinit(s.handle()));
    std::vector<int64_t> after(s.timestamps.begin() + static_cast<long>(offeredBefore),
                               s.timestamps.end());
    ASSERT_EQ(expected.size(), after.size()) << "seek after " << seek.at << " units";
    for (size_t k = 0; k < after.size(); ++k) {
      EXPECT_GE(after[k], static_cast<int64_t>(idr) * 40000);
    }
#ifdef FRAMA_NATIVE_WINDOW
    std::vector<std::string> shown = s.ShownMd5();
    std::vector<std::string> tailShown(shown.begin() + static_cast<long>(shownBefore), shown.end());
    if (pixels) {
      EXPECT_EQ(expected, tailShown) << "seek after " << seek.at << " units";
    } else {
      EXPECT_EQ(expected.size(), tailShown.size());
    }
#endif
  }
}

// The wrapper (both builds show frames this way): flush, then from an IDR.
TEST_F(SeekAndDamageTest, WrapperFlushShowsFfmpegsFramesFromTheNextIdr) {
  const Units units = media_testing::ReadAccessUnits(Clip(320, 240, 30, 10, 0));
  Units tail(units.begin() + 20, units.end());
  ASSERT_TRUE(IsIdr(tail[0]));
  const std::vector<std::string> expected = FfmpegOf(tail, "seek-wrapper-tail");
  WrapperSession w;
  ASSERT_EQ(1, w.Start(320, 240));
  ASSERT_TRUE(w.Feed(Units(units.begin(), units.begin() + 13), false));
  ASSERT_EQ(0, w.wrapper()->flush());
  const size_t shownBefore = w.Shown().size();
  ASSERT_TRUE(w.Feed(tail));
  w.Finish();
  std::vector<media_testing::ShownFrame> shown = w.Shown();
  ASSERT_EQ(expected.size(), shown.size() - shownBefore);
  if (media_testing::ComponentDecodesPixels()) {
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(expected[k], shown[shownBefore + k].md5);
  }
  EXPECT_EQ(-1, w.wrapper()->flush());  // no decoder any more
}

TEST_F(SeekAndDamageTest, FlushWhenTheServerDiesReturnsDeadObjectAtOnce) {
  const Units units = media_testing::ReadAccessUnits(Clip(320, 240, 12, 6, 0));
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(Units(units.begin(), units.begin() + 5)));
  media_testing::MediaFaults faults;
  faults.deathAtCommand = OMX_CommandFlush;
  media_testing::SetMediaFaults(faults);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(android::DEAD_OBJECT, omx_interface_flush(s.handle()));
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);
  EXPECT_EQ(android::DEAD_OBJECT, omx_interface_flush(s.handle()));
  EXPECT_EQ(android::DEAD_OBJECT, omx_interface_deinit(s.handle()));
  EXPECT_EQ(2, omx_interface_flush(nullptr));
}

// Two-hour times through every entry point that carries one, unchanged at
// the other end (on the handset int and long are 32 bits: the old entry
// points wrap after 35.8 minutes, the 64 ones do not).
TEST_F(SeekAndDamageTest, TwoHourTimesComeOutUnchangedThroughEveryEntryPoint) {
  const Units units = media_testing::ReadAccessUnits(Clip(320, 240, 6, 30, 0));
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  std::vector<int64_t> sent;
  for (size_t i = 0; i < units.size(); ++i) {
    const long long t = kTwoHoursUs + static_cast<long long>(i) * 40000;
    sent.push_back(t);
    for (;;) {
      int rc = omx_interface_send_input_data(s.handle(), const_cast<uint8_t*>(units[i].data()),
                                             static_cast<unsigned>(units[i].size()), t);
      if (rc == 0) break;
      ASSERT_EQ(-1, rc);
      s.WaitForInput();
    }
  }
  int rc;
  while ((rc = omx_interface_send_end_of_input_flag64(s.handle(), kTwoHoursUs + 1)) == -1) {
    s.WaitForInput();
  }
  ASSERT_EQ(0, rc);
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  EXPECT_EQ(sent, s.timestamps);
#ifdef FRAMA_NATIVE_WINDOW
  std::vector<int64_t> shown;
  for (const auto& f : media_testing::ShownFrames(s.window())) shown.push_back(f.timestampUs);
  EXPECT_EQ(sent, shown);
#endif
  EXPECT_EQ(kTwoHoursUs + 1, media_testing::GetOmxCounters().lastEndOfStreamTimeUs);

  // The reserved final buffer, on a second decoder.
  DecodeSession r;
  ASSERT_TRUE(r.Create());
  ASSERT_EQ(0, r.Init(320, 240));
  void* record = nullptr;
  void* data = nullptr;
  ASSERT_EQ(0, omx_interface_reserve_input_buffer(r.handle(), &record, &data));
  ASSERT_EQ(0, omx_interface_send_final_buffer64(r.handle(), record, kTwoHoursUs + 2));
  for (int i = 0; i < 200 && media_testing::GetOmxCounters().endOfStreamInputs < 2; ++i) usleep(5000);
  EXPECT_EQ(kTwoHoursUs + 2, media_testing::GetOmxCounters().lastEndOfStreamTimeUs);
  omx_interface_send_end_of_input_flag(r.handle(), 0);
  EXPECT_EQ(0, omx_interface_deinit(r.handle()));

  // The wrapper carries 64-bit times too.
  WrapperSession w;
  ASSERT_EQ(1, w.Start(320, 240));
  ASSERT_TRUE(w.Feed(units));  // 0, 40 ms, ...: the wrapper's own clock
  w.Finish();
  EXPECT_EQ(units.size(), w.Shown().size());
}

// Times at the ends of the 64-bit range: a huge one is passed through
// unchanged (the window's nanoseconds held at the limit, never overflowing),
// the "no time" value (INT64_MIN) means a frame that is neither offered
// nor shown, the same in both builds.
TEST_F(SeekAndDamageTest, ExtremeTimesNeverOverflowAndAMissingTimeIsNotShown) {
  const Units units = media_testing::ReadAccessUnits(Clip(320, 240, 4, 30, 0));
  const long long huge = INT64_MAX - 5;
  const long long times[] = {INT64_MIN, huge - 2, huge - 1, huge};
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  for (size_t i = 0; i < units.size(); ++i) {
    int rc;
    while ((rc = omx_interface_send_input_data(s.handle(), const_cast<uint8_t*>(units[i].data()),
                                               static_cast<unsigned>(units[i].size()),
                                               times[i])) == -1) {
      s.WaitForInput();
    }
    ASSERT_EQ(0, rc);
  }
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  EXPECT_EQ((std::vector<int64_t>{huge - 2, huge - 1, huge}), s.timestamps);
#ifdef FRAMA_NATIVE_WINDOW
  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(s.window());
  ASSERT_EQ(3u, shown.size());
  for (const auto& f : shown) EXPECT_EQ(INT64_MAX / 1000, f.timestampUs);
#endif
}

// A crop no picture can have (zero width, wider than the picture), reported
// by the component after the port's reconfiguration: refused with the
// sticky error 9, reported to the error callback, nothing shown with it and
// no abort.
TEST_F(SeekAndDamageTest, ImpossibleCropIsRefusedNotAsserted) {
  const std::string clip = Clip(640, 360, 4, 30, 0);
  struct Crop {
    int32_t left;
    uint32_t width;
  };
  for (const Crop& crop : {Crop{0, 0}, Crop{0, 4000}, Crop{-8, 64}, Crop{2147483600, 100}}) {
    DecodeSession s;
    ASSERT_TRUE(s.Create());
    ASSERT_EQ(0, s.Init(320, 240));
    media_testing::MediaFaults faults;
    faults.reportCrop = true;
    faults.reportedCropLeft = crop.left;
    faults.reportedCropWidth = crop.width;
    faults.reportedCropHeight = 360;
    media_testing::SetMediaFaults(faults);
    s.Feed(media_testing::ReadAccessUnits(clip));  // stops at the error
    EXPECT_EQ(FRAMA_PORT_SETTING_FAILED, omx_interface_deinit(s.handle()))
        << crop.left << " " << crop.width;
    EXPECT_EQ(FRAMA_PORT_SETTING_FAILED, s.errorCode1.load());
    EXPECT_EQ(0, s.outputCalls.load());
#ifdef FRAMA_NATIVE_WINDOW
    EXPECT_TRUE(s.ShownMd5().empty());
#endif
    media_testing::ResetMediaFaults();
  }
}

}  // namespace
