#ifndef PLATFORM_MEDIA_TESTING_FRAMEFILES_H
#define PLATFORM_MEDIA_TESTING_FRAMEFILES_H

// Writing shown frames (kept with WindowOptions::keepPixels) as files.

#include <string>
#include <vector>

#include <media_testing/TestWindow.h>

namespace media_testing {

// One YUV4MPEG2 stream (4:2:0 with MPEG-2 chroma siting, 25 fps) of all frames; frames whose size
// differs from the first are skipped. false on I/O error or no pixels.
bool WriteY4m(const std::string& path, const std::vector<ShownFrame>& frames);
// One frame as an RGB PNG.
bool WritePng(const std::string& path, const ShownFrame& frame);
// Up to `columns` x N thumbnails of `thumbWidth` pixels in one PNG.
bool WriteContactSheet(const std::string& path, const std::vector<ShownFrame>& frames,
                       int columns, int thumbWidth);

}  // namespace media_testing

#endif
