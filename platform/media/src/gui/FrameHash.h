#ifndef PLATFORM_MEDIA_SRC_GUI_FRAMEHASH_H
#define PLATFORM_MEDIA_SRC_GUI_FRAMEHASH_H

// Reading the visible part of a YUV 4:2:0 picture out of a buffer layout
// (planar or semi-planar, either chroma order) as packed I420.

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace android {

struct PictureLayout {
  int format = 0;       // OMX or HAL colour format
  int stride = 0;       // luma bytes per row
  int sliceHeight = 0;  // luma rows before the chroma plane(s)
  // Visible rectangle; right and bottom exclusive.
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Whether `format` is one of the 4:2:0 layouts handled here: I420 (19),
// NV12 (21), NV21 (17 and 0x7FA30C00), YV12.
bool IsSupportedPictureFormat(int format);
// Appends the visible I420 bytes to *out. false when the format is unknown,
// the rectangle is empty or outside the layout, or the buffer is too small.
bool ExtractI420(const uint8_t* base, size_t size, const PictureLayout& layout,
                 std::vector<uint8_t>* out);
std::string Md5Hex(const std::vector<uint8_t>& bytes);

}  // namespace android

#endif
