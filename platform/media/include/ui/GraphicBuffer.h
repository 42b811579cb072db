#ifndef PLATFORM_UI_GRAPHICBUFFER_H
#define PLATFORM_UI_GRAPHICBUFFER_H

// GraphicBuffer: a buffer of pixels shared between a window, the compositor
// and hardware (here: the video decoder component). It either allocates its
// own memory or wraps a window's ANativeWindowBuffer.

#include <stdint.h>

#include <hardware/gralloc.h>
#include <system/window.h>
#include <ui/ANativeObjectBase.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {

class GraphicBuffer : public ANativeObjectBase<ANativeWindowBuffer, GraphicBuffer, RefBase> {
 public:
  enum {
    USAGE_SW_READ_OFTEN = GRALLOC_USAGE_SW_READ_OFTEN,
    USAGE_SW_WRITE_OFTEN = GRALLOC_USAGE_SW_WRITE_OFTEN,
    USAGE_HW_TEXTURE = GRALLOC_USAGE_HW_TEXTURE,
    USAGE_HW_RENDER = GRALLOC_USAGE_HW_RENDER,
    USAGE_PROTECTED = GRALLOC_USAGE_PROTECTED,
  };

  GraphicBuffer();
  // Allocates a buffer of w x h pixels in `format` (stride = w rounded up to
  // 16); initCheck() tells whether that worked.
  GraphicBuffer(uint32_t w, uint32_t h, int format, uint32_t usage);
  // The same with at least `minBytes` of pixel memory (formats whose size
  // the window is told separately).
  GraphicBuffer(uint32_t w, uint32_t h, int format, uint32_t usage, size_t minBytes);
  // Wraps a window's buffer. The wrapper holds its own reference to the
  // pixels (whatever keepOwnership says), so they outlive the window's buffer
  // while the wrapper lives.
  GraphicBuffer(ANativeWindowBuffer* buffer, bool keepOwnership);

  status_t initCheck() const { return mInitCheck; }
  uint32_t getWidth() const { return width; }
  uint32_t getHeight() const { return height; }
  uint32_t getStride() const { return stride; }
  uint32_t getUsage() const { return usage; }
  int getPixelFormat() const { return format; }
  ANativeWindowBuffer* getNativeBuffer() const;

  // Maps the pixels for CPU access (*vaddr receives the address) and unmaps
  // them. BAD_VALUE when the handle does not name a live buffer.
  status_t lock(uint32_t usage, void** vaddr);
  status_t unlock();
  // Byte size of the pixel memory behind the handle (0 if unknown).
  size_t byteSize() const;

 protected:
  ~GraphicBuffer() override;

 private:
  status_t mInitCheck;
  bool mOwner;
};

}  // namespace android

#endif
