#ifndef PLATFORM_MEDIA_SRC_MEDIA_DECODEENGINE_H
#define PLATFORM_MEDIA_SRC_MEDIA_DECODEENGINE_H

// What turns the component's H.264 input into pictures. Bytes may arrive in
// any chunking; pictures come out in display order, each with the time of
// the input in which its access unit began (also through B-frame
// reordering, damage and access units sent in many pieces).

#include <stddef.h>
#include <stdint.h>

#include <memory>

namespace android {

struct Picture {
  int width = 0;   // decoded size, before cropping
  int height = 0;
  // Visible rectangle inside the decoded size; right/bottom exclusive.
  int cropLeft = 0, cropTop = 0, cropRight = 0, cropBottom = 0;
  int64_t timestampUs = 0;
  bool keyFrame = false;
  // 8-bit I420 planes (Y, U, V) and their strides; valid while `hold` lives.
  const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int strides[3] = {0, 0, 0};
  std::shared_ptr<void> hold;
};

class DecodeEngine {
 public:
  virtual ~DecodeEngine() {}

  // Takes `size` bytes of the stream that began at time `timestampUs`.
  // Returns 0, or -1 when the data could not be decoded (the engine goes on
  // with the next data).
  virtual int feed(const uint8_t* data, size_t size, int64_t timestampUs) = 0;
  // End of stream: every picture still inside becomes available.
  virtual void drain() = 0;
  // Takes the next finished picture; false when there is none.
  virtual bool nextPicture(Picture* out) = 0;
  // Forgets all data and pictures; decoding starts afresh.
  virtual void reset() = 0;
  // A flush (seek): forgets the data and pictures under way but, as a
  // hardware decoder does, keeps the parameter sets already seen, so a
  // stream resumed at an IDR without them still decodes.
  virtual void flush() { reset(); }

  // The engine of this build: libavcodec where available.
  static std::unique_ptr<DecodeEngine> Create();
  static bool DecodesPixels();
};

}  // namespace android

#endif
