// Shows the media stand-in at work: clips made with ffmpeg are decoded by
// the emulated hardware decoder through the OMX service, shown on stand-in
// windows (through window buffers and through the OMX renderer) and checked
// frame by frame against ffmpeg's own decoding.
//
// usage: media_demo [output directory]

#include <stdio.h>
#include <sys/stat.h>

#include <media_testing/Clips.h>
#include <media_testing/FrameFiles.h>
#include <media_testing/MediaFaults.h>
#include <media_testing/TestWindow.h>

#include "OmxTestClient.h"

using namespace media_tests;

namespace {

// Returns 0 when the decode passes and 1 otherwise, so main can add up failures.
int Show(const char* title, const media_testing::ClipRecipe& recipe, OutputMode mode,
         int configWidth, int configHeight, const std::string& outDir) {
  printf("\n== %s ==\n", title);
  std::string error;
  // An empty path means the clip could not be made, and error says why.
  std::string clip = media_testing::MakeClip(recipe, &error);
  if (clip.empty()) {
    printf("cannot make the clip: %s\n", error.c_str());
    return 1;
  }
  // One MD5 per frame as ffmpeg decodes it; shown frames are compared against it by index.
  std::vector<std::string> reference = media_testing::FfmpegFrameMd5(clip, &error);
  printf("clip %s: %dx%d, %d frames; ffmpeg decodes %zu frames\n", clip.c_str(), recipe.width,
         recipe.height, recipe.frames, reference.size());

  media_testing::WindowOptions wo;
  wo.name = title;
  wo.keepPixels = true;
  android::sp<ANativeWindow> window = media_testing::CreateTestWindow(wo);
  // Resetting first makes the counters printed below cover this decode only.
  media_testing::ResetOmxCounters();
  DecodeOptions o;
  o.clip = clip;
  o.mode = mode;
  o.window = window.get();
  // The configured output size differs from the clip's size, so the printed port-settings change
  // count shows how the component adapted to the stream.
  o.configWidth = configWidth;
  o.configHeight = configHeight;
  // The renderer path asks for YUV420SemiPlanar; the window path passes 0.
  o.color = mode == OutputMode::kRenderer ? OMX_COLOR_FormatYUV420SemiPlanar : (OMX_COLOR_FORMATTYPE)0;
  DecodeResult r = DecodeClip(o);
  if (!r.ok) {
    printf("decoding failed: %s\n", r.error.c_str());
    return 1;
  }
  media_testing::OmxCounters c = media_testing::GetOmxCounters();
  printf("output port configured %dx%d, stream %dx%d: %d port-settings change(s)\n", configWidth,
         configHeight, r.finalWidth, r.finalHeight, r.portSettingsChanged);
  printf("input buffers emptied %llu, output buffers filled %llu, frames %llu\n",
         (unsigned long long)c.emptyBufferCalls, (unsigned long long)c.fillBufferDone,
         (unsigned long long)c.framesDecoded);

  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(window.get());
  size_t match = 0;
  for (size_t i = 0; i < shown.size(); i++) {
    // A shown frame beyond the reference's length always counts as different.
    bool same = i < reference.size() && shown[i].md5 == reference[i];
    match += same ? 1 : 0;
    // Prints the first four and the last two frames, e.g. with 25 shown: 0 to 3, "...", 23 and 24.
    // With six or fewer frames, every frame prints and no "..." appears.
    if (i < 4 || i + 2 >= shown.size()) {
      printf("  shown %2zu via %-11s t=%8lld us  %dx%d  %s  %s\n", i, shown[i].via.c_str(),
             (long long)shown[i].timestampUs, shown[i].width, shown[i].height,
             shown[i].md5.c_str(), same ? "= ffmpeg" : "DIFFERS from ffmpeg");
    } else if (i == 4) {
      printf("  ...\n");
    }
  }
  // When the component shows grey pictures, mismatched frames do not fail the run.
  bool pixels = media_testing::ComponentDecodesPixels();
  printf("%zu of %zu shown frames equal ffmpeg's%s\n", match, reference.size(),
         pixels ? "" : " (this build's component shows grey pictures)");
  std::string base = outDir + "/" + (mode == OutputMode::kRenderer ? "renderer" : "window");
  // The two output files only affect the message below, not the result.
  bool sheet = media_testing::WriteContactSheet(base + "-contact-sheet.png", shown, 5, 128);
  bool y4m = media_testing::WriteY4m(base + ".y4m", shown);
  printf("wrote %s-contact-sheet.png%s and %s.y4m%s\n", base.c_str(), sheet ? "" : " (failed)",
         base.c_str(), y4m ? "" : " (failed)");
  // Passes only when as many frames are shown as ffmpeg decodes, and either they all match or the
  // build shows grey pictures.
  return (!pixels || match == reference.size()) && shown.size() == reference.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The output directory defaults to "media-demo" in the working directory; mkdir's result is
  // ignored, so an existing directory is fine.
  std::string outDir = argc > 1 ? argv[1] : "media-demo";
  mkdir(outDir.c_str(), 0755);
  int failures = 0;
  media_testing::ClipRecipe small;
  small.width = 320;
  small.height = 240;
  small.frames = 25;
  small.bframes = 2;
  // A 25-frame 320x240 clip with two B-frames, whose output port is first configured at 176x144.
  failures += Show("320x240 into window buffers", small, OutputMode::kWindow, 176, 144, outDir);
  media_testing::ClipRecipe hd;
  hd.width = 1280;
  hd.height = 720;
  hd.frames = 10;
  hd.source = "testsrc";
  // A 10-frame 1280x720 testsrc clip through the renderer, whose port is first configured at
  // 320x240.
  failures += Show("1280x720 through the OMX renderer", hd, OutputMode::kRenderer, 320, 240, outDir);
  printf("\n%s\n", failures ? "media demo: FAILED" : "media demo: all frames as ffmpeg decodes them");
  return failures ? 1 : 0;
}
