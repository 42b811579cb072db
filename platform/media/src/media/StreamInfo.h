#ifndef PLATFORM_MEDIA_SRC_MEDIA_STREAMINFO_H
#define PLATFORM_MEDIA_SRC_MEDIA_STREAMINFO_H

// What an H.264 sequence parameter set says about the pictures: decoded
// size and visible rectangle.

#include <stddef.h>
#include <stdint.h>

namespace android {

struct SequenceInfo {
  int width = 0;   // in pixels, whole macroblocks
  int height = 0;
  int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;  // right/bottom exclusive
};

// Parses the payload of a NAL unit of type 7 (after the one-byte header,
// emulation prevention bytes still in place). false when it is malformed
// or uses features outside 4:2:0.
bool ParseSequenceParameterSet(const uint8_t* data, size_t size, SequenceInfo* out);

}  // namespace android

#endif
