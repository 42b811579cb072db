/*
 * C structures and constants through which a video producer works with a window. Both structures
 * start with android_native_base_t, whose magic and version identify the structure and whose
 * incRef/decRef pointers carry its reference count. The producer calls the window's function
 * pointers directly. The inline helpers at the end pack each setting into one perform() call, made
 * of an operation code followed by variadic arguments.
 */
#ifndef PLATFORM_SYSTEM_WINDOW_H
#define PLATFORM_SYSTEM_WINDOW_H

// ANativeWindow: a queue of graphic buffers between a producer (here the
// video decoder) and the compositor; ANativeWindowBuffer: one such buffer.
// This is the window interface without fences: dequeueBuffer hands out a
// buffer, lockBuffer waits until it may be written, queueBuffer shows it,
// cancelBuffer gives it back unshown. Results are 0 or a negated errno.

#include <stdarg.h>
#include <stdint.h>
#include <string.h>
#include <sys/cdefs.h>

#include <cutils/native_handle.h>
#include <system/graphics.h>

#ifdef __cplusplus
extern "C" {
#endif

// Packs four characters big-endian into one value, in the same layout as PLATFORM_FOURCC in
// MetaData.h.
#define ANDROID_NATIVE_MAKE_CONSTANT(a, b, c, d) \
  (((unsigned)(a) << 24) | ((unsigned)(b) << 16) | ((unsigned)(c) << 8) | (unsigned)(d))

#define ANDROID_NATIVE_WINDOW_MAGIC ANDROID_NATIVE_MAKE_CONSTANT('_', 'w', 'n', 'd')
#define ANDROID_NATIVE_BUFFER_MAGIC ANDROID_NATIVE_MAKE_CONSTANT('_', 'b', 'f', 'r')

typedef struct android_native_base_t {
  int magic;
  int version;  // sizeof of the enclosing structure
  void* reserved[4];
  // Reference counting goes only through these two pointers, which the implementing object fills
  // in (ANativeObjectBase does this in its constructor).
  void (*incRef)(struct android_native_base_t* base);
  void (*decRef)(struct android_native_base_t* base);
} android_native_base_t;

typedef struct android_native_rect_t {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
} android_native_rect_t;

typedef struct ANativeWindowBuffer {
#ifdef __cplusplus
  // Stamps the buffer magic, records the structure's own size as version and zeroes reserved. It
  // leaves incRef/decRef unset, so the subclass must supply them before incStrong or decStrong is
  // called.
  ANativeWindowBuffer() {
    common.magic = (int)ANDROID_NATIVE_BUFFER_MAGIC;
    common.version = sizeof(ANativeWindowBuffer);
    memset(common.reserved, 0, sizeof(common.reserved));
  }
  // These let sp<> hold a native buffer. The id argument is ignored and the count changes only
  // through common.
  void incStrong(const void*) const { common.incRef(const_cast<android_native_base_t*>(&common)); }
  void decStrong(const void*) const { common.decRef(const_cast<android_native_base_t*>(&common)); }
#endif
  struct android_native_base_t common;
  int width;
  int height;
  // Because stride is in pixels, one row takes stride times the bytes per pixel, and stride may
  // exceed width (GraphicBuffer rounds width up to a multiple of 16).
  int stride;  // in pixels
  int format;
  int usage;
  void* reserved[2];
  // Names the buffer's memory across processes as a native_handle_t of descriptors and integers.
  buffer_handle_t handle;
  void* reserved_proc[8];
} ANativeWindowBuffer_t;

// query() keys.
enum {
  NATIVE_WINDOW_WIDTH = 0,
  NATIVE_WINDOW_HEIGHT = 1,
  NATIVE_WINDOW_FORMAT = 2,
  NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS = 3,
  NATIVE_WINDOW_QUEUES_TO_WINDOW_COMPOSER = 4,
  NATIVE_WINDOW_CONCRETE_TYPE = 5,
  NATIVE_WINDOW_DEFAULT_WIDTH = 6,
  NATIVE_WINDOW_DEFAULT_HEIGHT = 7,
  NATIVE_WINDOW_TRANSFORM_HINT = 8,
};

// perform() operations.
enum {
  NATIVE_WINDOW_SET_USAGE = 0,
  NATIVE_WINDOW_CONNECT = 1,
  NATIVE_WINDOW_DISCONNECT = 2,
  NATIVE_WINDOW_SET_CROP = 3,
  NATIVE_WINDOW_SET_BUFFER_COUNT = 4,
  NATIVE_WINDOW_SET_BUFFERS_GEOMETRY = 5,
  NATIVE_WINDOW_SET_BUFFERS_TRANSFORM = 6,
  NATIVE_WINDOW_SET_BUFFERS_TIMESTAMP = 7,
  NATIVE_WINDOW_SET_BUFFERS_DIMENSIONS = 8,
  NATIVE_WINDOW_SET_BUFFERS_FORMAT = 9,
  NATIVE_WINDOW_SET_SCALING_MODE = 10,
  NATIVE_WINDOW_LOCK = 11,
  NATIVE_WINDOW_UNLOCK_AND_POST = 12,
  NATIVE_WINDOW_API_CONNECT = 13,
  NATIVE_WINDOW_API_DISCONNECT = 14,
  // Vendor extension: the byte size of each buffer (video formats whose size
  // does not follow from width, height and format).
  NATIVE_WINDOW_SET_BUFFERS_SIZE = 17,
};

enum {
  NATIVE_WINDOW_SCALING_MODE_FREEZE = 0,
  NATIVE_WINDOW_SCALING_MODE_SCALE_TO_WINDOW = 1,
};

// Transform bits reuse the HAL values, so they can be combined with bitwise OR and passed to
// native_window_set_buffers_transform.
enum {
  NATIVE_WINDOW_TRANSFORM_FLIP_H = HAL_TRANSFORM_FLIP_H,
  NATIVE_WINDOW_TRANSFORM_FLIP_V = HAL_TRANSFORM_FLIP_V,
  NATIVE_WINDOW_TRANSFORM_ROT_90 = HAL_TRANSFORM_ROT_90,
  NATIVE_WINDOW_TRANSFORM_ROT_180 = HAL_TRANSFORM_ROT_180,
  NATIVE_WINDOW_TRANSFORM_ROT_270 = HAL_TRANSFORM_ROT_270,
};

struct ANativeWindow {
#ifdef __cplusplus
  // The display properties are const members, so only this constructor sets them, all to zero. The
  // implementing window must fill in the function pointers.
  ANativeWindow() : flags(0), minSwapInterval(0), maxSwapInterval(0), xdpi(0), ydpi(0) {
    common.magic = (int)ANDROID_NATIVE_WINDOW_MAGIC;
    common.version = sizeof(ANativeWindow);
    memset(common.reserved, 0, sizeof(common.reserved));
  }
  void incStrong(const void*) const { common.incRef(const_cast<android_native_base_t*>(&common)); }
  void decStrong(const void*) const { common.decRef(const_cast<android_native_base_t*>(&common)); }
#endif
  struct android_native_base_t common;
  const uint32_t flags;
  const int minSwapInterval;
  const int maxSwapInterval;
  const float xdpi;
  const float ydpi;
  intptr_t oem[4];

  int (*setSwapInterval)(struct ANativeWindow* window, int interval);
  int (*dequeueBuffer)(struct ANativeWindow* window, struct ANativeWindowBuffer** buffer);
  int (*lockBuffer)(struct ANativeWindow* window, struct ANativeWindowBuffer* buffer);
  int (*queueBuffer)(struct ANativeWindow* window, struct ANativeWindowBuffer* buffer);
  int (*query)(const struct ANativeWindow* window, int what, int* value);
  // Because perform is variadic, each argument must have the type the window reads for that
  // operation. The helpers below pass an int, a size_t, a pointer or an int64_t as each operation
  // requires.
  int (*perform)(struct ANativeWindow* window, int operation, ...);
  int (*cancelBuffer)(struct ANativeWindow* window, struct ANativeWindowBuffer* buffer);
  void* reserved_proc[2];
};

typedef struct ANativeWindow ANativeWindow;

static inline int native_window_set_usage(struct ANativeWindow* window, int usage) {
  return window->perform(window, NATIVE_WINDOW_SET_USAGE, usage);
}

// The visible part of each buffer; right and bottom are exclusive. A null
// crop shows the whole buffer.
static inline int native_window_set_crop(struct ANativeWindow* window,
                                         android_native_rect_t const* crop) {
  return window->perform(window, NATIVE_WINDOW_SET_CROP, crop);
}

// bufferCount goes through the varargs as a size_t, so the window must read it as a size_t.
static inline int native_window_set_buffer_count(struct ANativeWindow* window, size_t bufferCount) {
  return window->perform(window, NATIVE_WINDOW_SET_BUFFER_COUNT, bufferCount);
}

static inline int native_window_set_buffers_geometry(struct ANativeWindow* window, int w, int h,
                                                     int format) {
  // Width, height and format are passed as three ints, in that order.
  return window->perform(window, NATIVE_WINDOW_SET_BUFFERS_GEOMETRY, w, h, format);
}

static inline int native_window_set_buffers_transform(struct ANativeWindow* window,
                                                      int transform) {
  return window->perform(window, NATIVE_WINDOW_SET_BUFFERS_TRANSFORM, transform);
}

// Presentation time of the next queued buffer, in nanoseconds.
static inline int native_window_set_buffers_timestamp(struct ANativeWindow* window,
                                                      int64_t timestamp) {
  // The timestamp goes through the varargs as an int64_t. A frame meant for 33 ms passes 33000000.
  return window->perform(window, NATIVE_WINDOW_SET_BUFFERS_TIMESTAMP, timestamp);
}

// mode is one of the NATIVE_WINDOW_SCALING_MODE_* values.
static inline int native_window_set_scaling_mode(struct ANativeWindow* window, int mode) {
  return window->perform(window, NATIVE_WINDOW_SET_SCALING_MODE, mode);
}

// Tells the window the byte size of each buffer when it cannot derive that size from width, height
// and format.
static inline int native_window_set_buffers_size(struct ANativeWindow* window, int size) {
  return window->perform(window, NATIVE_WINDOW_SET_BUFFERS_SIZE, size);
}

#ifdef __cplusplus
}
#endif

#endif
