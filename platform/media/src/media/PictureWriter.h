#ifndef PLATFORM_MEDIA_SRC_MEDIA_PICTUREWRITER_H
#define PLATFORM_MEDIA_SRC_MEDIA_PICTUREWRITER_H

// Lays a decoded picture out in an output buffer in the port's colour format.

#include <stddef.h>
#include <stdint.h>

#include <OMX_IVCommon.h>

#include "media/DecodeEngine.h"

namespace android {

struct OutputLayout {
  OMX_COLOR_FORMATTYPE color;
  int stride;       // bytes per luma row
  int sliceHeight;  // luma rows before the chroma
};

// Bytes a picture takes in `layout` (what a filled buffer's length is).
size_t PictureBytes(const OutputLayout& layout);
// Writes the whole decoded picture (width x height of `p`) at the top left
// of the layout; padding stays as it was. Returns the filled length, or 0
// when the picture does not fit or the format is not writable.
size_t WritePicture(const Picture& p, const OutputLayout& layout, uint8_t* dst, size_t capacity);

}  // namespace android

#endif
