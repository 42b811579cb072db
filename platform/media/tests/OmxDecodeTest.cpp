// The emulated decoder must give exactly ffmpeg's pictures, through every
// way a client can lend or take output buffers, and announce a stream whose
// size differs from the configured one.

#include <gtest/gtest.h>

#include <algorithm>

#include <media_testing/Clips.h>
#include <media_testing/MediaFaults.h>
#include <media_testing/TestWindow.h>

#include "OmxTestClient.h"

using namespace media_tests;

namespace {

// Each test builds a clip with MakeClip, decodes it through DecodeClip from OmxTestClient.h, and
// compares the per-picture MD5s with ffmpeg's `framemd5` of the same clip. DecodeClip reports the
// MD5s, timestamps, end-of-stream, and the port-settings and crop changes it saw. In window and
// renderer modes the MD5s come from the test window's ShownFrames instead. ExpectFrames is the
// single comparison point: when the component cannot decode pixels it falls back to comparing
// frame counts. SetUp resets the process-wide fault switches so that no fault set by another test
// leaks into these decodes.
std::string Clip(int w, int h, int frames, int bframes = 0) {
  media_testing::ClipRecipe recipe;
  recipe.width = w;
  recipe.height = h;
  recipe.frames = frames;
  recipe.bframes = bframes;
  std::string error;
  std::string path = media_testing::MakeClip(recipe, &error);
  // EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; an empty
  // path is still returned, and the later decode or reference step then fails visibly.
  EXPECT_FALSE(path.empty()) << error;
  return path;
}

std::vector<std::string> Reference(const std::string& clip) {
  std::string error;
  std::vector<std::string> sums = media_testing::FfmpegFrameMd5(clip, &error);
  // An empty list is flagged here but still returned, so a count or equality check further on
  // fails instead of indexing into nothing.
  EXPECT_FALSE(sums.empty()) << error;
  return sums;
}

std::vector<std::string> Md5s(const std::vector<media_testing::ShownFrame>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(f.md5);
  return out;
}

// Without libavcodec (armhf) the component's pictures are grey: then only
// their number is compared.
void ExpectFrames(const std::vector<std::string>& got, const std::vector<std::string>& expected) {
  if (media_testing::ComponentDecodesPixels()) {
    EXPECT_EQ(got, expected);
  } else {
    EXPECT_EQ(got.size(), expected.size());
  }
}

class OmxDecodeTest : public ::testing::Test {
 protected:
  // Fault switches are process-wide and persist between tests, so every test starts from a
  // well-behaved handset.
  void SetUp() override { media_testing::ResetMediaFaults(); }
};

TEST_F(OmxDecodeTest, EveryOutputModeGivesFfmpegFrames) {
  std::string clip = Clip(320, 240, 12, 2);
  std::vector<std::string> expected = Reference(clip);
  ASSERT_EQ(expected.size(), 12u);
  // Three output modes times three colour formats gives nine full decodes of the same clip, and
  // every one must match the one reference.
  for (OutputMode mode : {OutputMode::kUseBuffer, OutputMode::kBackup, OutputMode::kAllocate}) {
    for (int color : {0x7FA30C00, 21, 19}) {
      DecodeOptions o;
      o.clip = clip;
      o.mode = mode;
      o.color = (OMX_COLOR_FORMATTYPE)color;
      DecodeResult r = DecodeClip(o);
      ASSERT_TRUE(r.ok) << r.error << " mode " << (int)mode << " colour " << color;
      ExpectFrames(r.md5, expected);
      EXPECT_TRUE(r.sawEos);
      // With the default configured size, this 320x240 clip must raise no port-settings change.
      EXPECT_EQ(r.portSettingsChanged, 0);
    }
  }
}

TEST_F(OmxDecodeTest, EachPictureKeepsTheTimeOfItsAccessUnit) {
  // Times given in decoding order come back in display order: with B-frames
  // a permutation of the input times, none lost or repeated.
  DecodeOptions o;
  o.clip = Clip(320, 240, 12, 2);
  o.firstTimeUs = 1000;
  o.frameTimeUs = 40000;
  DecodeResult r = DecodeClip(o);
  ASSERT_TRUE(r.ok) << r.error;
  ASSERT_EQ(r.timestamps.size(), 12u);
  std::vector<int64_t> sorted = r.timestamps;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, the times must be exactly the input series: i = 11 gives 1000 + 40000 * 11 =
  // 441000, so a lost or repeated time breaks the sequence.
  for (size_t i = 0; i < sorted.size(); i++) EXPECT_EQ(sorted[i], 1000 + 40000 * (int64_t)i);
  if (media_testing::ComponentDecodesPixels()) {  // the grey component keeps decoding order
    // With two B-frames, display order differs from decoding order, so the times as returned
    // cannot already be sorted.
    EXPECT_FALSE(std::is_sorted(r.timestamps.begin(), r.timestamps.end()));
  }

  o.clip = Clip(320, 240, 6);
  r = DecodeClip(o);
  ASSERT_TRUE(r.ok) << r.error;
  // Without B-frames, display order equals decoding order, so the times return unchanged and in
  // order.
  EXPECT_EQ(r.timestamps, (std::vector<int64_t>{1000, 41000, 81000, 121000, 161000, 201000}));
}

TEST_F(OmxDecodeTest, LargerStreamThanConfiguredIsAnnouncedAndDecodedAfterReconfiguration) {
  std::string clip = Clip(1280, 720, 5);
  DecodeOptions o;
  o.clip = clip;
  o.configWidth = 320;
  o.configHeight = 240;
  DecodeResult r = DecodeClip(o);
  ASSERT_TRUE(r.ok) << r.error;
  // The 320x240 configuration is too small for the 1280x720 stream, so exactly one change is
  // announced and the final size is the stream's.
  EXPECT_EQ(r.portSettingsChanged, 1);
  EXPECT_EQ(r.finalWidth, 1280);
  EXPECT_EQ(r.finalHeight, 720);
  ExpectFrames(r.md5, Reference(clip));
}

TEST_F(OmxDecodeTest, CroppedStreamReportsItsVisibleRectangle) {
  // 1366x766 is coded as 1376x768; only the crop differs from a client that
  // configured the rounded size.
  std::string clip = Clip(1366, 766, 3);
  DecodeOptions o;
  o.clip = clip;
  // The sizes rounded up to multiples of 16 (1366 to 1376 and 766 to 768) match the coded size, so
  // only a crop change follows.
  o.configWidth = 1376;
  o.configHeight = 768;
  DecodeResult r = DecodeClip(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.portSettingsChanged, 0);
  EXPECT_EQ(r.cropChanges, 1);
  EXPECT_EQ(r.crop.nWidth, 1366u);
  EXPECT_EQ(r.crop.nHeight, 766u);
  ExpectFrames(r.md5, Reference(clip));
}

TEST_F(OmxDecodeTest, WindowShowsFfmpegFramesWithTheirTimes) {
  std::string clip = Clip(320, 240, 10);
  media_testing::WindowOptions wo;
  wo.name = "decode-window";
  android::sp<ANativeWindow> window = media_testing::CreateTestWindow(wo);
  DecodeOptions o;
  o.clip = clip;
  o.mode = OutputMode::kWindow;
  o.window = window.get();
  // 176x144 differs from the 320x240 clip, so output must be reconfigured while buffers belong to
  // the window.
  o.configWidth = 176;  // forces a reconfiguration through the window as well
  o.configHeight = 144;
  DecodeResult r = DecodeClip(o);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.portSettingsChanged, 1);
  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(window.get());
  ExpectFrames(Md5s(shown), Reference(clip));
  ASSERT_EQ(shown.size(), 10u);
  // Shown frames arrive in display order at 40000 µs apart starting at 0, so the fourth one
  // carries 120000.
  EXPECT_EQ(shown[3].timestampUs, 3 * 40000);
  EXPECT_EQ(shown[0].width, 320);
  EXPECT_EQ(shown[0].via, "queueBuffer");
}

TEST_F(OmxDecodeTest, RendererShowsFfmpegFrames) {
  std::string clip = Clip(320, 240, 6);
  android::sp<ANativeWindow> window = media_testing::CreateTestWindow();
  DecodeOptions o;
  o.clip = clip;
  o.mode = OutputMode::kRenderer;
  o.window = window.get();
  // The renderer path is taken with the semi-planar colour, and frames reach the window through
  // the renderer rather than queueBuffer.
  o.color = OMX_COLOR_FormatYUV420SemiPlanar;
  DecodeResult r = DecodeClip(o);
  ASSERT_TRUE(r.ok) << r.error;
  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(window.get());
  ExpectFrames(Md5s(shown), Reference(clip));
  // back() needs at least one shown frame, which a count-only comparison would not guarantee.
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().via, "renderer");
}

}  // namespace
