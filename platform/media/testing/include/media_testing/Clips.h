#ifndef PLATFORM_MEDIA_TESTING_CLIPS_H
#define PLATFORM_MEDIA_TESTING_CLIPS_H

// H.264 test clips made at test time with the system's ffmpeg (libx264),
// cached in the build tree, and ffmpeg's own checksums of their frames.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace media_testing {

struct ClipRecipe {
  int width = 320;
  int height = 240;
  int frames = 10;
  int fps = 25;
  std::string source = "testsrc2";  // lavfi source
  int bframes = 0;                  // x264 B-frames
  int gop = 30;
  std::string profile = "high";
  std::string x264Params;  // e.g. "slices=4" or "interlaced=1" (MBAFF); none by default
};

// Path of an Annex B elementary stream (".h264") made to this description once and
// then taken from the cache directory. Empty on failure, with the reason in
// *error when given.
std::string MakeClip(const ClipRecipe& recipe, std::string* error = nullptr);
// Where clips are kept: $MEDIA_CLIP_CACHE, else a directory in the build tree.
std::string ClipCacheDir();

// One frame as ffmpeg decodes it: the MD5 of its I420 planes (lower-case
// hex) and their size in bytes (width x height x 3 / 2).
struct FfmpegFrame {
  std::string md5;
  size_t bytes = 0;
};

// Every decoded frame in output order, from `ffmpeg -i clip -autoscale 0
// -f framemd5 -pix_fmt yuv420p` (frames after a size change keep their own
// size). Empty on failure.
std::vector<FfmpegFrame> FfmpegFrames(const std::string& clipPath, std::string* error = nullptr);
// The MD5s alone.
std::vector<std::string> FfmpegFrameMd5(const std::string& clipPath, std::string* error = nullptr);

// A clip made of the given clips one after the other (each with its own
// parameter sets, so the picture size may change where one ends), kept in
// the cache directory. Empty on failure.
std::string ConcatenateClips(const std::vector<std::string>& clips, std::string* error = nullptr);

// The clip's bytes cut into access units (each starts with the start code of
// its first NAL unit; parameter sets and SEI go with the picture after them).
std::vector<std::vector<uint8_t>> ReadAccessUnits(const std::string& clipPath);
std::vector<std::vector<uint8_t>> SplitAccessUnits(const std::vector<uint8_t>& stream);

// Whether the OMX component of this build decodes pixels (libavcodec);
// without it, it parses the stream and emits grey frames of the right size.
bool ComponentDecodesPixels();

}  // namespace media_testing

#endif
