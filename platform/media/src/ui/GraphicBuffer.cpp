/*
 * Describes a picture buffer whose pixels live in a gralloc block named by its handle. One
 * constructor allocates: it rounds the stride up to 16 pixels and sizes the block from the format.
 * Another wraps an existing native buffer and takes a gralloc reference when the handle is known.
 * The destructor drops a reference only when the buffer holds one. lock() maps the handle to the
 * block's address, while unlock() does nothing.
 */
#include <ui/GraphicBuffer.h>

#include <android/log.h>

#include "ui/Gralloc.h"

namespace android {

namespace {

// Bytes of one w x h picture with a stride of `stride` pixels in `format`.
size_t PictureBytes(uint32_t stride, uint32_t h, int format) {
  switch (format) {
    case HAL_PIXEL_FORMAT_RGBA_8888:
    case HAL_PIXEL_FORMAT_RGBX_8888:
      return (size_t)stride * h * 4;
    case HAL_PIXEL_FORMAT_RGB_888:
      return (size_t)stride * h * 3;
    case HAL_PIXEL_FORMAT_RGB_565:
    case HAL_PIXEL_FORMAT_YCbCr_422_SP:
    case HAL_PIXEL_FORMAT_YCbCr_422_I:
      return (size_t)stride * h * 2;
    default:  // 4:2:0 formats
      return (size_t)stride * h * 3 / 2;
  }
}

}  // namespace

// An empty buffer with no handle. mInitCheck stays NO_INIT.
GraphicBuffer::GraphicBuffer() : mInitCheck(NO_INIT), mOwner(false) {
  width = height = stride = format = usage = 0;
  handle = nullptr;
}

GraphicBuffer::GraphicBuffer(uint32_t w, uint32_t h, int fmt, uint32_t use)
    : GraphicBuffer(w, h, fmt, use, 0) {}

GraphicBuffer::GraphicBuffer(uint32_t w, uint32_t h, int fmt, uint32_t use, size_t minBytes)
    : mInitCheck(NO_MEMORY), mOwner(true) {
  width = (int)w;
  height = (int)h;
  // The stride is the width rounded up to a multiple of 16, so w = 100 gives 112.
  stride = (int)((w + 15) & ~15u);
  format = fmt;
  usage = (int)use;
  // For example, 320x240 RGBA_8888 gives 320 * 240 * 4 = 307200 bytes. Any format not listed falls
  // to 4:2:0, so 100x50 there gives 112 * 50 * 3 / 2 = 8400.
  size_t bytes = PictureBytes((uint32_t)stride, h, fmt);
  // minBytes lets a caller ask for more than the picture itself needs. The larger of the two is
  // allocated.
  handle = GrallocAlloc(bytes > minBytes ? bytes : minBytes);
  if (handle) mInitCheck = OK;
}

GraphicBuffer::GraphicBuffer(ANativeWindowBuffer* buffer, bool keepOwnership)
    : mInitCheck(OK), mOwner(keepOwnership) {
  width = buffer->width;
  height = buffer->height;
  stride = buffer->stride;
  format = buffer->format;
  usage = buffer->usage;
  handle = buffer->handle;
  (void)keepOwnership;
  // Ownership follows the retain result. An unknown handle yields a buffer that lookups reject and
  // that the destructor never frees.
  mOwner = GrallocRetain(handle);
}

GraphicBuffer::~GraphicBuffer() {
  if (mOwner && handle) GrallocFree(handle);
}

ANativeWindowBuffer* GraphicBuffer::getNativeBuffer() const {
  // The buffer is itself an ANativeWindowBuffer, so this only converts the pointer; no copy is
  // made.
  return const_cast<ANativeWindowBuffer*>(static_cast<const ANativeWindowBuffer*>(this));
}

status_t GraphicBuffer::lock(uint32_t, void** vaddr) {
  void* base = nullptr;
  if (!GrallocLookup(handle, &base, nullptr)) {
    __android_log_print(ANDROID_LOG_ERROR, "GraphicBuffer", "lock: unknown handle %p", handle);
    if (vaddr) *vaddr = nullptr;
    return BAD_VALUE;
  }
  if (vaddr) *vaddr = base;
  return OK;
}

status_t GraphicBuffer::unlock() { return OK; }

size_t GraphicBuffer::byteSize() const {
  size_t size = 0;
  return GrallocLookup(handle, nullptr, &size) ? size : 0;
}

}  // namespace android
