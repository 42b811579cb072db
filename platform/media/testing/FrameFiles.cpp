// Shown frames as Y4M and PNG files.

#include <media_testing/FrameFiles.h>

#include <stdio.h>

#include "Png.h"

namespace media_testing {

namespace {

// Keeps results of the fixed-point conversion inside one byte, so 300 becomes 255 and -5 becomes
// 0.
uint8_t Clamp(int v) { return (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v); }

// RGB of pixel (x, y) of an I420 frame (BT.601, limited range).
void PixelRgb(const ShownFrame& f, int x, int y, uint8_t* rgb) {
  // Chroma planes round odd sizes up, so a 5x3 picture has 3x2 chroma. The U plane follows the
  // luma plane and the V plane follows U.
  const int cw = (f.width + 1) / 2, ch = (f.height + 1) / 2;
  const uint8_t* yp = f.yuv.data();
  const uint8_t* up = yp + (size_t)f.width * f.height;
  const uint8_t* vp = up + (size_t)cw * ch;
  int Y = yp[(size_t)y * f.width + x] - 16;
  int U = up[(size_t)(y / 2) * cw + x / 2] - 128;
  int V = vp[(size_t)(y / 2) * cw + x / 2] - 128;
  // The coefficients are the BT.601 factors scaled by 256, with 128 added for rounding. For Y =
  // 235 and U = V = 128: (298 * 219 + 128) >> 8 = 255, giving white. For Y = 16 every channel is
  // 0.
  rgb[0] = Clamp((298 * Y + 409 * V + 128) >> 8);
  rgb[1] = Clamp((298 * Y - 100 * U - 208 * V + 128) >> 8);
  rgb[2] = Clamp((298 * Y + 516 * U + 128) >> 8);
}

bool HasPixels(const ShownFrame& f) {
  const size_t cw = (size_t)(f.width + 1) / 2, ch = (size_t)(f.height + 1) / 2;
  // For 320x240 this needs at least 76800 + 2 * 160 * 120 = 115200 bytes.
  return f.width > 0 && f.height > 0 && f.yuv.size() >= (size_t)f.width * f.height + 2 * cw * ch;
}

}  // namespace

bool WriteY4m(const std::string& path, const std::vector<ShownFrame>& frames) {
  // The first frame fixes the size written in the header. The frame rate is always given as 25:1
  // and the chroma as 4:2:0.
  if (frames.empty() || !HasPixels(frames[0])) return false;
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  const int w = frames[0].width, h = frames[0].height;
  bool ok = fprintf(f, "YUV4MPEG2 W%d H%d F25:1 Ip A1:1 C420mpeg2\n", w, h) > 0;
  for (const ShownFrame& frame : frames) {
    if (!ok) break;
    // Frames of another size, or without enough bytes, are left out rather than ending the file.
    if (frame.width != w || frame.height != h || !HasPixels(frame)) continue;
    // The whole yuv vector is written after each FRAME marker.
    ok = fputs("FRAME\n", f) >= 0 && fwrite(frame.yuv.data(), 1, frame.yuv.size(), f) == frame.yuv.size();
  }
  return fclose(f) == 0 && ok;
}

bool WritePng(const std::string& path, const ShownFrame& frame) {
  if (!HasPixels(frame)) return false;
  // Every pixel is converted separately through PixelRgb into a packed RGB row-major buffer.
  std::vector<uint8_t> rgb((size_t)frame.width * frame.height * 3);
  for (int y = 0; y < frame.height; y++) {
    for (int x = 0; x < frame.width; x++) PixelRgb(frame, x, y, &rgb[((size_t)y * frame.width + x) * 3]);
  }
  return WriteRgbPng(path, rgb, frame.width, frame.height);
}

bool WriteContactSheet(const std::string& path, const std::vector<ShownFrame>& frames,
                       int columns, int thumbWidth) {
  std::vector<const ShownFrame*> usable;
  for (const ShownFrame& f : frames) {
    if (HasPixels(f)) usable.push_back(&f);
  }
  // Frames without pixels are dropped before the layout is computed, so they leave no empty slot.
  if (usable.empty() || columns <= 0 || thumbWidth <= 0) return false;
  const ShownFrame& first = *usable[0];
  // Thumbnails keep the first usable frame's aspect ratio, with at least one row. For example,
  // 320x240 at thumbWidth 80 gives 60.
  const int thumbHeight = thumbWidth * first.height / first.width > 0 ? thumbWidth * first.height / first.width : 1;
  const int gap = 4;
  const int rows = ((int)usable.size() + columns - 1) / columns;
  const int cols = (int)usable.size() < columns ? (int)usable.size() : columns;
  // For 10 frames, 4 columns and 80x60 thumbnails: rows = 3, cols = 4, width = 4 * 84 + 4 = 340,
  // height = 3 * 64 + 4 = 196.
  const int width = cols * (thumbWidth + gap) + gap, height = rows * (thumbHeight + gap) + gap;
  // Gaps and unused slots stay dark grey (32, 32, 32).
  std::vector<uint8_t> rgb((size_t)width * height * 3, 32);
  for (size_t i = 0; i < usable.size(); i++) {
    const ShownFrame& f = *usable[i];
    const int ox = gap + (int)(i % (size_t)columns) * (thumbWidth + gap);
    const int oy = gap + (int)(i / (size_t)columns) * (thumbHeight + gap);
    for (int y = 0; y < thumbHeight; y++) {
      for (int x = 0; x < thumbWidth; x++) {
        // Nearest-neighbour sampling scales each frame by its own size. A frame of another size is
        // therefore stretched into the first frame's thumbnail shape.
        int sx = x * f.width / thumbWidth, sy = y * f.height / thumbHeight;
        PixelRgb(f, sx, sy, &rgb[((size_t)(oy + y) * width + ox + x) * 3]);
      }
    }
  }
  return WriteRgbPng(path, rgb, width, height);
}

}  // namespace media_testing
