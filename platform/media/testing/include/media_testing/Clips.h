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

// A real clip nobody here wrote, from a Debian package: fetched at first use
// with `apt-get download PACKAGE=VERSION` into <build>/real-material (the
// .deb checked against its SHA-256), the file unpacked with `dpkg-deb -x`
// and its first video stream rewritten to Annex B by ffmpeg. Kept there,
// never committed.
struct RealClipSource {
  const char* package;    // "python3-imageio"
  const char* version;    // "2.4.1-5"
  const char* debSha256;  // of the .deb
  const char* member;     // path of the clip inside the package
};
// python3-imageio 2.4.1-5 (BSD-2-Clause):
// /usr/lib/python3/dist-packages/imageio/resources/images/realshort.mp4,
// H.264 High 320x240, 36 frames, no B-frames (AAC audio dropped).
extern const RealClipSource kImageioRealShort;
// Path of the clip's ".h264" stream. Empty when it cannot be had (no
// registry, wrong digest), with the reason in one line in *error. Tests run
// in a network namespace: the fixture program media_real_clips fetches
// outside it first.
std::string RealClip(const RealClipSource& source, std::string* error = nullptr);

// Whether the OMX component of this build decodes pixels (libavcodec);
// without it, it parses the stream and emits grey frames of the right size.
bool ComponentDecodesPixels();

}  // namespace media_testing

#endif
