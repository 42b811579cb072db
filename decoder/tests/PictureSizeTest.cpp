// Pictures whose size is not a multiple of 16, and a stream whose size
// changes midway, shown frame for frame as ffmpeg decodes them: through the
// flat functions at the exact size and through the wrapper (which starts the
// decoder at the size rounded up to 16). Where the component makes grey
// pictures (armhf) the size and the number of the shown frames are compared.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecodeSession.h"
#include "WrapperSession.h"
#include "media_testing/Clips.h"
#include "media_testing/MediaFaults.h"
#include "media_testing/TestWindow.h"

namespace {

using media_testing::ClipRecipe;

struct SizeCase {
  const char* name;
  std::vector<ClipRecipe> segments;  // played one after the other
};

ClipRecipe Recipe(int width, int height, int frames, const char* profile, int bframes = 0,
                  const char* x264Params = "") {
  ClipRecipe r;
  r.width = width;
  r.height = height;
  r.frames = frames;
  r.profile = profile;
  r.bframes = bframes;
  r.x264Params = x264Params;
  return r;
}

ClipRecipe OneIdr(ClipRecipe r) {
  r.gop = r.frames;
  return r;
}

std::vector<SizeCase> Cases() {
  return {
      {"854x480 CABAC with B-frames", {Recipe(854, 480, 6, "main", 2)}},
      {"1920x1080", {Recipe(1920, 1080, 3, "high")}},
      {"1918x1078 CAVLC in four slices", {Recipe(1918, 1078, 3, "baseline", 0, "slices=4")}},
      {"320x240 then 640x360", {Recipe(320, 240, 4, "baseline"), Recipe(640, 360, 4, "high")}},
      {"640x360 CABAC with a B-pyramid", {Recipe(640, 360, 12, "main", 3, "b-pyramid=normal")}},
      {"854x480 MBAFF with B-frames", {Recipe(854, 480, 8, "high", 2, "interlaced=1")}},
      // A long run of input buffers changing owner between player, observer
      // and component, with a single IDR.
      {"426x240, 300 frames, one IDR", {OneIdr(Recipe(426, 240, 300, "high", 2))}},
  };
}

std::string MakeCaseClip(const SizeCase& c) {
  std::vector<std::string> parts;
  std::string error;
  for (const ClipRecipe& r : c.segments) {
    parts.push_back(media_testing::MakeClip(r, &error));
    if (parts.back().empty()) ADD_FAILURE() << error;
  }
  if (parts.size() == 1) return parts[0];
  std::string clip = media_testing::ConcatenateClips(parts, &error);
  if (clip.empty()) ADD_FAILURE() << error;
  return clip;
}

// Every shown frame is ffmpeg's frame: its checksum, or with grey pictures
// its size.
void ExpectFfmpegFrames(const std::string& clip, const std::vector<media_testing::ShownFrame>& shown,
                        const char* what) {
  std::vector<media_testing::FfmpegFrame> expected = media_testing::FfmpegFrames(clip);
  ASSERT_FALSE(expected.empty());
  ASSERT_EQ(expected.size(), shown.size()) << what;
  for (size_t i = 0; i < shown.size(); ++i) {
    if (media_testing::ComponentDecodesPixels()) {
      EXPECT_EQ(expected[i].md5, shown[i].md5) << what << ", frame " << i;
    } else {
      EXPECT_EQ(expected[i].bytes, static_cast<size_t>(shown[i].width) * shown[i].height * 3 / 2)
          << what << ", frame " << i << " shown at " << shown[i].width << "x" << shown[i].height;
    }
  }
}

class PictureSizeTest : public ::testing::Test {
 protected:
  void SetUp() override { media_testing::ResetMediaFaults(); }
};

TEST_F(PictureSizeTest, FlatFunctionsAtTheExactSize) {
  for (const SizeCase& c : Cases()) {
    std::string clip = MakeCaseClip(c);
    ASSERT_FALSE(clip.empty());
    const ClipRecipe& first = c.segments[0];
    DecodeSession s;
    ASSERT_TRUE(s.Create()) << s.createError;
    ASSERT_EQ(0, s.Init(first.width, first.height)) << c.name;
    ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip))) << c.name;
    ASSERT_EQ(0, s.SendEnd()) << c.name;
    EXPECT_EQ(0, omx_interface_deinit(s.handle())) << c.name;
#ifdef FRAMA_NATIVE_WINDOW
    ExpectFfmpegFrames(clip, media_testing::ShownFrames(s.window()), c.name);
#else
    // Without the wrapper's renderer frames are only offered to the client.
    EXPECT_EQ(media_testing::FfmpegFrames(clip).size(), static_cast<size_t>(s.outputCalls.load()))
        << c.name;
#endif
  }
}

TEST_F(PictureSizeTest, WrapperRoundsUpAndStillShowsThePicture) {
  for (const SizeCase& c : Cases()) {
    std::string clip = MakeCaseClip(c);
    ASSERT_FALSE(clip.empty());
    const ClipRecipe& first = c.segments[0];
    WrapperSession s;
    ASSERT_EQ(1, s.Start(first.width, first.height)) << c.name;
    ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip))) << c.name;
    s.Finish();
    ExpectFfmpegFrames(clip, s.Shown(), c.name);
  }
}

}  // namespace
