/*
 * Copies a decoded planar picture into an output buffer laid out as `stride`-byte luma rows up to
 * `sliceHeight`, followed by chroma as either two half-stride planes or one interleaved plane.
 * PictureBytes gives the length a filled buffer reports, and WritePicture first checks that this
 * length and the picture fit, then copies luma row by row and chroma in the port's format.
 */
#include "media/PictureWriter.h"

#include <string.h>

#include <OMX_VendorExt.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace android {

namespace {

// One row of semi-planar chroma: first[0], second[0], first[1], ...
void InterleaveRow(uint8_t* out, const uint8_t* first, const uint8_t* second, int count) {
  int x = 0;
#if defined(__SSE2__)
  // Each pass pairs 16 bytes of each source: unpacklo interleaves the low 8 of each into 16 output
  // bytes, unpackhi the high 8. With count 20, one pass covers x 0..15 and the scalar loop
  // finishes 16..19.
  for (; x + 16 <= count; x += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x), _mm_unpacklo_epi8(a, b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * x + 16), _mm_unpackhi_epi8(a, b));
  }
#endif
  for (; x < count; x++) {
    out[2 * x] = first[x];
    out[2 * x + 1] = second[x];
  }
}

}  // namespace

size_t PictureBytes(const OutputLayout& l) {
  // For stride 320 and sliceHeight 241: 320*241 = 77120 luma bytes, plus 2*160*121 = 38720 chroma
  // bytes, gives 115840.
  return (size_t)l.stride * l.sliceHeight + 2 * ((size_t)l.stride / 2) * ((l.sliceHeight + 1) / 2);
}

size_t WritePicture(const Picture& p, const OutputLayout& l, uint8_t* dst, size_t capacity) {
  const size_t total = PictureBytes(l);
  if (!dst || capacity < total || p.width > l.stride || p.height > l.sliceHeight) return 0;
  // Chroma sizes round up, so a 33-pixel-wide picture has 17 chroma columns.
  const int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
  for (int y = 0; y < p.height; y++) {
    memcpy(dst + (size_t)y * l.stride, p.planes[0] + (size_t)y * p.strides[0], (size_t)p.width);
  }
  // Chroma starts after sliceHeight rows, not after the picture's height, so the luma padding rows
  // are left untouched.
  uint8_t* chroma = dst + (size_t)l.stride * l.sliceHeight;
  const int cRows = (l.sliceHeight + 1) / 2;
  switch ((int)l.color) {
    case OMX_COLOR_FormatYUV420Planar: {
      const size_t cStride = (size_t)l.stride / 2;
      for (int plane = 0; plane < 2; plane++) {
        // The second plane starts cRows rows after the first, with cRows taken from sliceHeight
        // and not from the picture.
        uint8_t* base = chroma + plane * cStride * cRows;
        for (int y = 0; y < ch; y++) {
          memcpy(base + y * cStride, p.planes[1 + plane] + (size_t)y * p.strides[1 + plane],
                 (size_t)cw);
        }
      }
      return total;
    }
    case OMX_COLOR_FormatYUV420SemiPlanar:
    case (int)OMX_VNDR_COLOR_FormatYVU420SemiPlanar: {
      // The vendor YVU format puts V first in each pair, so the source planes are swapped.
      const bool vFirst = l.color != OMX_COLOR_FormatYUV420SemiPlanar;
      const uint8_t* first = p.planes[vFirst ? 2 : 1];
      const uint8_t* second = p.planes[vFirst ? 1 : 2];
      const int firstStride = p.strides[vFirst ? 2 : 1];
      const int secondStride = p.strides[vFirst ? 1 : 2];
      for (int y = 0; y < ch; y++) {
        InterleaveRow(chroma + (size_t)y * l.stride, first + (size_t)y * firstStride,
                      second + (size_t)y * secondStride, cw);
      }
      return total;
    }
    default:
      // Any other colour format writes nothing and reports 0.
      return 0;
  }
}

}  // namespace android
