/*
 * Copies the visible rectangle of a 4:2:0 picture out of one of four buffer layouts into packed
 * I420 bytes, and hashes bytes with MD5 for frame checksums. KindOf sorts formats into planar or
 * semi-planar and by chroma order. ExtractI420 checks the rectangle against the layout and the
 * buffer size before reading anything.
 */
#include "gui/FrameHash.h"

#include <system/graphics.h>

#include "gui/Md5.h"

namespace android {

namespace {

enum Kind { kPlanarUV, kPlanarVU, kSemiUV, kSemiVU, kUnknown };

const int kOmxYUV420Planar = 19;
const int kOmxYUV420SemiPlanar = 21;
const int kVndrYVU420SemiPlanar = 0x7FA30C00;

Kind KindOf(int format) {
  switch (format) {
    case kOmxYUV420Planar:
      return kPlanarUV;
    case HAL_PIXEL_FORMAT_YV12:
      return kPlanarVU;
    case kOmxYUV420SemiPlanar:
      return kSemiUV;
    case HAL_PIXEL_FORMAT_YCrCb_420_SP:
    case kVndrYVU420SemiPlanar:
      return kSemiVU;
    default:
      return kUnknown;
  }
}

}  // namespace

bool IsSupportedPictureFormat(int format) { return KindOf(format) != kUnknown; }

bool ExtractI420(const uint8_t* base, size_t size, const PictureLayout& l,
                 std::vector<uint8_t>* out) {
  Kind kind = KindOf(l.format);
  if (kind == kUnknown || !base) return false;
  if (l.left < 0 || l.top < 0 || l.right <= l.left || l.bottom <= l.top) return false;
  if (l.right > l.stride || l.bottom > l.sliceHeight) return false;
  const size_t lumaBytes = (size_t)l.stride * l.sliceHeight;
  // Chroma planes of the planar layouts have half the luma stride (YV12:
  // rounded up to 16 bytes, as the HAL defines it).
  size_t cStride = (size_t)l.stride / 2;
  if (kind == kPlanarVU) cStride = (cStride + 15) & ~(size_t)15;
  // Chroma rows round up: a slice height of 45 gives 23.
  const size_t cRows = (size_t)(l.sliceHeight + 1) / 2;
  // E.g. NV12 with stride 64 and slice height 48 needs 3072 luma bytes plus 64*24 chroma bytes,
  // 4608 in all.
  size_t needed = kind == kSemiUV || kind == kSemiVU ? lumaBytes + (size_t)l.stride * cRows
                                                     : lumaBytes + 2 * cStride * cRows;
  if (size < needed) return false;

  const int w = l.right - l.left, h = l.bottom - l.top;
  const int cw = (w + 1) / 2, ch = (h + 1) / 2;
  // Chroma starts at half the luma offset, so an odd left edge such as 5 begins at chroma column
  // 2.
  const int cl = l.left / 2, ct = l.top / 2;
  // Bytes are appended to what *out already holds; nothing is cleared.
  out->reserve(out->size() + (size_t)w * h + 2 * (size_t)cw * ch);
  for (int y = 0; y < h; y++) {
    const uint8_t* row = base + (size_t)(l.top + y) * l.stride + l.left;
    out->insert(out->end(), row, row + w);
  }
  const uint8_t* chroma = base + lumaBytes;
  for (int plane = 0; plane < 2; plane++) {  // U, then V
    for (int y = 0; y < ch; y++) {
      if (kind == kSemiUV || kind == kSemiVU) {
        const uint8_t* row = chroma + (size_t)(ct + y) * l.stride + (size_t)cl * 2;
        // In an interleaved row U sits at even bytes for NV12 and at odd bytes for NV21, so pick
        // chooses the byte that yields U on the first pass and V on the second.
        int pick = (kind == kSemiUV) ? plane : 1 - plane;
        for (int x = 0; x < cw; x++) out->push_back(row[x * 2 + pick]);
      } else {
        int which = (kind == kPlanarUV) ? plane : 1 - plane;
        const uint8_t* row = chroma + which * cStride * cRows + (size_t)(ct + y) * cStride + cl;
        out->insert(out->end(), row, row + cw);
      }
    }
  }
  return true;
}

std::string Md5Hex(const std::vector<uint8_t>& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.HexDigest();
}

}  // namespace android
