// The stand-in compositor's window: a small buffer queue that "shows" every
// queued buffer by recording it (timestamp and checksum of the visible
// pixels). One buffer is on screen at a time; showing the next one frees it.

#include <errno.h>
#include <stdarg.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <vector>

#include <android/log.h>
#include <ui/ANativeObjectBase.h>
#include <ui/GraphicBuffer.h>
#include <utils/RefBase.h>

#include "gui/TestWindowImpl.h"

#define TAG "TestWindow"

namespace android {

namespace {

// Windows constructed and not yet destroyed; AsTestWindow checks membership before casting, so any
// ANativeWindow pointer can be tested without being dereferenced.
std::mutex g_liveLock;
std::set<ANativeWindow*>& LiveWindows() {
  static std::set<ANativeWindow*> live;
  return live;
}

std::mutex g_defaultsLock;
// Options that CreateDefaultTestWindow copies, under g_defaultsLock, for each window it makes.
media_testing::WindowOptions& DefaultOptions() {
  static media_testing::WindowOptions options;
  return options;
}

// Slot count used until the client calls set_buffer_count.
const int kDefaultBufferCount = 3;

// Fits a slot-based buffer queue behind the C function table of ANativeWindow. The constructor
// installs static hooks that find the object through getSelf and forward to instance methods
// sharing mLock. A buffer goes from free to dequeued to queued; queueing frees the slot previously
// on screen, then reads the pixels outside the lock and records a frame. mCond wakes both dequeue
// callers waiting for a free slot and waitForFrames callers.
class TestWindow : public ANativeObjectBase<ANativeWindow, TestWindow, RefBase> {
 public:
  explicit TestWindow(const media_testing::WindowOptions& o) : mOptions(o) {
    ANativeWindow::setSwapInterval = hookSetSwapInterval;
    ANativeWindow::dequeueBuffer = hookDequeueBuffer;
    ANativeWindow::lockBuffer = hookLockBuffer;
    ANativeWindow::queueBuffer = hookQueueBuffer;
    ANativeWindow::query = hookQuery;
    ANativeWindow::perform = hookPerform;
    ANativeWindow::cancelBuffer = hookCancelBuffer;
    mGeometryW = o.width;
    mGeometryH = o.height;
    mGeometryFormat = HAL_PIXEL_FORMAT_YCrCb_420_SP;
    // Registered as live only once set up, so AsTestWindow does not find a half-built window.
    resetSlots(kDefaultBufferCount);
    std::lock_guard<std::mutex> lock(g_liveLock);
    LiveWindows().insert(this);
  }

  std::vector<media_testing::ShownFrame> frames() {
    std::lock_guard<std::mutex> lock(mLock);
    // Returns a copy, so the caller can read it while frames keep arriving.
    return mFrames;
  }

  bool waitForFrames(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mLock);
    // False when the timeout passes first; show, queue and cancel all notify mCond, and the
    // predicate is re-checked each time.
    return mCond.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                          [&] { return mFrames.size() >= count; });
  }

  media_testing::WindowStats stats() {
    std::lock_guard<std::mutex> lock(mLock);
    media_testing::WindowStats s = mStats;
    // The stored counts are replaced by values computed from the slots at the time of the call.
    s.allocated = 0;
    s.dequeuedNow = 0;
    for (auto& slot : mSlots) {
      if (slot.buffer != nullptr) s.allocated++;
      if (slot.state == kDequeued) s.dequeuedNow++;
    }
    return s;
  }

  // Records a picture as shown. Called with the lock not held.
  bool show(const uint8_t* base, size_t size, const PictureLayout& layout, int64_t timestampUs,
            const char* via) {
    media_testing::ShownFrame frame;
    std::vector<uint8_t> yuv;
    // When neither checksums nor pixels are wanted, the buffer is not read at all and the frame
    // keeps only its size, time and path.
    const bool read = mOptions.checksums || mOptions.keepPixels;
    if (read && !ExtractI420(base, size, layout, &yuv)) {
      __android_log_print(ANDROID_LOG_ERROR, TAG,
                          "%s: cannot read a picture of format 0x%x stride %d slice %d crop "
                          "(%d,%d)-(%d,%d) from %zu bytes",
                          mOptions.name.c_str(), layout.format, layout.stride, layout.sliceHeight,
                          layout.left, layout.top, layout.right, layout.bottom, size);
      return false;
    }
    frame.timestampUs = timestampUs;
    frame.width = layout.right - layout.left;
    frame.height = layout.bottom - layout.top;
    // Extraction and hashing run before mLock is taken; only the append runs under it.
    if (mOptions.checksums) frame.md5 = Md5Hex(yuv);
    frame.via = via;
    if (mOptions.keepPixels) frame.yuv.swap(yuv);
    std::lock_guard<std::mutex> lock(mLock);
    __android_log_print(ANDROID_LOG_VERBOSE, TAG, "%s: frame %zu shown via %s, %dx%d, %lld us, %s",
                        mOptions.name.c_str(), mFrames.size(), via, frame.width, frame.height,
                        (long long)timestampUs, frame.md5.c_str());
    mFrames.push_back(std::move(frame));
    mCond.notify_all();
    return true;
  }

 protected:
  ~TestWindow() override {
    {
      std::lock_guard<std::mutex> lock(g_liveLock);
      LiveWindows().erase(this);
    }
    // Removed from the live set first, so new lookups fail before the window's tokens are freed.
    ForgetSurfaceTokens(this);
  }

 private:
  // kFree slots are listed in mFree, kDequeued ones belong to the client, and at most one slot is
  // kQueued, the picture on screen.
  enum State { kFree, kDequeued, kQueued };
  struct Slot {
    sp<GraphicBuffer> buffer;
    State state = kFree;
  };

  void resetSlots(int count) {
    // Drops every buffer; the new slots are all free, in index order.
    mSlots.assign((size_t)count, Slot());
    mFree.clear();
    for (int i = 0; i < count; i++) mFree.push_back(i);
  }

  int slotOf(ANativeWindowBuffer* buffer) {
    if (!buffer) return -1;
    for (size_t i = 0; i < mSlots.size(); i++) {
      // Matched by buffer handle rather than by pointer.
      if (mSlots[i].buffer != nullptr && mSlots[i].buffer->handle == buffer->handle) return (int)i;
    }
    return -1;
  }

  static TestWindow* self(ANativeWindow* w) { return getSelf(w); }
  static const TestWindow* self(const ANativeWindow* w) { return getSelf(w); }

  // The swap interval is accepted and ignored.
  static int hookSetSwapInterval(ANativeWindow*, int) { return 0; }

  static int hookDequeueBuffer(ANativeWindow* w, ANativeWindowBuffer** out) {
    return self(w)->dequeue(out);
  }
  static int hookLockBuffer(ANativeWindow* w, ANativeWindowBuffer* b) { return self(w)->lock(b); }
  static int hookQueueBuffer(ANativeWindow* w, ANativeWindowBuffer* b) {
    return self(w)->queue(b);
  }
  static int hookCancelBuffer(ANativeWindow* w, ANativeWindowBuffer* b) {
    return self(w)->cancel(b);
  }
  static int hookQuery(const ANativeWindow* w, int what, int* value) {
    // The const_cast is needed because answering takes the non-const mutex.
    return const_cast<TestWindow*>(self(w))->queryValue(what, value);
  }
  static int hookPerform(ANativeWindow* w, int op, ...) {
    va_list ap;
    va_start(ap, op);
    int r = self(w)->perform(op, ap);
    va_end(ap);
    return r;
  }

  int dequeue(ANativeWindowBuffer** out) {
    if (!out) return -EINVAL;
    *out = nullptr;
    std::unique_lock<std::mutex> lock(mLock);
    // The fault option is checked before waiting: failDequeueAfter 2 lets two dequeues succeed and
    // refuses the third, since only successful dequeues are counted.
    if (mOptions.failDequeueAfter >= 0 && mStats.dequeues >= mOptions.failDequeueAfter) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "%s: dequeueBuffer refused (fault)",
                          mOptions.name.c_str());
      return -ENOMEM;
    }
    // Waits up to dequeueTimeoutMs for a queue or cancel to free a slot; -EBUSY on timeout.
    if (!mCond.wait_for(lock, std::chrono::milliseconds(mOptions.dequeueTimeoutMs),
                        [&] { return !mFree.empty(); })) {
      __android_log_print(ANDROID_LOG_ERROR, TAG, "%s: dequeueBuffer: no free buffer of %zu",
                          mOptions.name.c_str(), mSlots.size());
      return -EBUSY;
    }
    int i = mFree.front();
    mFree.pop_front();
    Slot& slot = mSlots[(size_t)i];
    // A geometry of 0x0 means the window's own size.
    int w = mGeometryW > 0 ? mGeometryW : mOptions.width;
    int h = mGeometryH > 0 ? mGeometryH : mOptions.height;
    // A slot's buffer is reused while its size, format, usage and byte size still suit; any
    // change, or a larger set_buffers_size, allocates a new buffer.
    if (slot.buffer == nullptr || slot.buffer->width != w || slot.buffer->height != h ||
        slot.buffer->format != mGeometryFormat || slot.buffer->usage != mStats.usage ||
        slot.buffer->byteSize() < (size_t)mStats.buffersSize) {
      slot.buffer = new GraphicBuffer((uint32_t)w, (uint32_t)h, mGeometryFormat,
                                      (uint32_t)mStats.usage, (size_t)mStats.buffersSize);
      if (slot.buffer->initCheck() != OK) {
        slot.buffer.clear();
        // Put back at the front so the slot keeps its turn.
        mFree.push_front(i);
        return -ENOMEM;
      }
    }
    slot.state = kDequeued;
    mStats.dequeues++;
    *out = slot.buffer.get();
    return 0;
  }

  int lock(ANativeWindowBuffer* b) {
    std::lock_guard<std::mutex> lock(mLock);
    int i = slotOf(b);
    if (i < 0 || mSlots[(size_t)i].state != kDequeued) return -EINVAL;
    // Only a dequeued buffer can be locked; failLock refuses it only after that check.
    if (mOptions.failLock) return -EIO;
    mStats.locks++;
    return 0;
  }

  int queue(ANativeWindowBuffer* b) {
    sp<GraphicBuffer> shown;
    PictureLayout layout;
    int64_t timestampUs;
    {
      std::lock_guard<std::mutex> lock(mLock);
      int i = slotOf(b);
      if (i < 0 || mSlots[(size_t)i].state != kDequeued) return -EINVAL;
      // The fault leaves the buffer dequeued.
      if (mOptions.failQueue) return -EINVAL;
      shown = mSlots[(size_t)i].buffer;
      layout.format = shown->format;
      layout.stride = shown->stride;
      layout.sliceHeight = shown->height;
      // An empty crop, as after set_crop with null, shows the whole buffer.
      bool hasCrop = mStats.crop.right > mStats.crop.left && mStats.crop.bottom > mStats.crop.top;
      layout.left = hasCrop ? mStats.crop.left : 0;
      layout.top = hasCrop ? mStats.crop.top : 0;
      layout.right = hasCrop ? mStats.crop.right : shown->width;
      layout.bottom = hasCrop ? mStats.crop.bottom : shown->height;
      // Converts nanoseconds to microseconds, e.g. 33366666 ns gives 33366 us; -1 when no
      // timestamp was set for this buffer.
      timestampUs = mTimestampNs >= 0 ? mTimestampNs / 1000 : -1;
      mTimestampNs = -1;  // back to automatic for the next buffer
      // The previous picture leaves the screen; this one takes its place.
      for (size_t j = 0; j < mSlots.size(); j++) {
        if (mSlots[j].state == kQueued) {
          mSlots[j].state = kFree;
          mFree.push_back((int)j);
        }
      }
      mSlots[(size_t)i].state = kQueued;
      mStats.queues++;
      // Wakes dequeue callers waiting for the slot just freed.
      mCond.notify_all();
    }
    void* base = nullptr;
    // Pixels are read after mLock is released; queueBuffer returns 0 even when the picture cannot
    // be read.
    shown->lock(GRALLOC_USAGE_SW_READ_OFTEN, &base);
    show(static_cast<const uint8_t*>(base), shown->byteSize(), layout, timestampUs, "queueBuffer");
    shown->unlock();
    return 0;
  }

  int cancel(ANativeWindowBuffer* b) {
    std::lock_guard<std::mutex> lock(mLock);
    int i = slotOf(b);
    if (i < 0 || mSlots[(size_t)i].state != kDequeued) return -EINVAL;
    mSlots[(size_t)i].state = kFree;
    // Returned to the back of the free list, behind slots that have been free longer.
    mFree.push_back(i);
    mStats.cancels++;
    mCond.notify_all();
    return 0;
  }

  int queryValue(int what, int* value) {
    if (!value) return -EINVAL;
    std::lock_guard<std::mutex> lock(mLock);
    switch (what) {
      // Width and height report the window options, not the set_buffers_geometry or dimensions
      // values.
      case NATIVE_WINDOW_WIDTH:
      case NATIVE_WINDOW_DEFAULT_WIDTH:
        *value = mOptions.width;
        return 0;
      case NATIVE_WINDOW_HEIGHT:
      case NATIVE_WINDOW_DEFAULT_HEIGHT:
        *value = mOptions.height;
        return 0;
      case NATIVE_WINDOW_FORMAT:
        *value = mGeometryFormat;
        return 0;
      case NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS:
        *value = mOptions.minUndequeuedBuffers;
        return 0;
      case NATIVE_WINDOW_QUEUES_TO_WINDOW_COMPOSER:
        *value = mOptions.queuesToComposer ? 1 : 0;
        return 0;
      case NATIVE_WINDOW_CONCRETE_TYPE:
        *value = 2;  // a surface-texture client
        return 0;
      case NATIVE_WINDOW_TRANSFORM_HINT:
        *value = 0;
        return 0;
      default:
        return -EINVAL;
    }
  }

  int perform(int op, va_list ap) {
    std::lock_guard<std::mutex> lock(mLock);
    switch (op) {
      case NATIVE_WINDOW_SET_USAGE:
        mStats.usage = va_arg(ap, int);
        return 0;
      case NATIVE_WINDOW_CONNECT:
      // These take one int argument, read only to keep the va_list in step; nothing else happens.
      case NATIVE_WINDOW_DISCONNECT:
      case NATIVE_WINDOW_API_CONNECT:
      case NATIVE_WINDOW_API_DISCONNECT:
        (void)va_arg(ap, int);
        return 0;
      case NATIVE_WINDOW_SET_CROP: {
        const android_native_rect_t* rect = va_arg(ap, const android_native_rect_t*);
        // A null rect clears the crop; a zero-area rect is accepted and also means no crop when a
        // buffer is queued.
        if (rect && (rect->left < 0 || rect->top < 0 || rect->right < rect->left ||
                     rect->bottom < rect->top)) {
          return -EINVAL;
        }
        mStats.crop = rect ? *rect : android_native_rect_t{0, 0, 0, 0};
        return 0;
      }
      case NATIVE_WINDOW_SET_BUFFER_COUNT: {
        size_t count = va_arg(ap, size_t);
        for (auto& slot : mSlots) {
          // Refused while any slot is dequeued, since the reset drops the buffers the client
          // holds.
          if (slot.state == kDequeued) {
            __android_log_print(ANDROID_LOG_ERROR, TAG,
                                "%s: set_buffer_count while the client owns buffers",
                                mOptions.name.c_str());
            return -EINVAL;
          }
        }
        // Must leave at least one buffer beyond the minimum undequeued: minUndequeuedBuffers 2
        // allows 3 to 64.
        if (count < (size_t)mOptions.minUndequeuedBuffers + 1 || count > 64) return -EINVAL;
        // The reset also drops the buffer on screen and frees every slot.
        resetSlots((int)count);
        mStats.bufferCount = (int)count;
        mCond.notify_all();
        return 0;
      }
      case NATIVE_WINDOW_SET_BUFFERS_GEOMETRY: {
        int w = va_arg(ap, int);
        int h = va_arg(ap, int);
        int f = va_arg(ap, int);
        // Width and height must both be zero or both positive; 0x0 falls back to the options size
        // at dequeue, and format 0 keeps the current format while stats still record 0.
        if (w < 0 || h < 0 || (w == 0) != (h == 0)) return -EINVAL;
        mGeometryW = w;
        mGeometryH = h;
        if (f != 0) mGeometryFormat = f;
        mStats.geometryWidth = w;
        mStats.geometryHeight = h;
        mStats.geometryFormat = f;
        return 0;
      }
      case NATIVE_WINDOW_SET_BUFFERS_DIMENSIONS: {
        int w = va_arg(ap, int);
        int h = va_arg(ap, int);
        if (w < 0 || h < 0 || (w == 0) != (h == 0)) return -EINVAL;
        mGeometryW = w;
        mGeometryH = h;
        return 0;
      }
      case NATIVE_WINDOW_SET_BUFFERS_FORMAT:
        mGeometryFormat = va_arg(ap, int);
        return 0;
      case NATIVE_WINDOW_SET_BUFFERS_TRANSFORM:
        mStats.transform = va_arg(ap, int);
        return 0;
      case NATIVE_WINDOW_SET_BUFFERS_TIMESTAMP:
        // Read as a 64-bit value; it applies to the next queued buffer only.
        mTimestampNs = va_arg(ap, int64_t);
        return 0;
      case NATIVE_WINDOW_SET_SCALING_MODE: {
        int mode = va_arg(ap, int);
        if (mode != NATIVE_WINDOW_SCALING_MODE_FREEZE &&
            mode != NATIVE_WINDOW_SCALING_MODE_SCALE_TO_WINDOW) {
          return -EINVAL;
        }
        mStats.scalingMode = mode;
        return 0;
      }
      case NATIVE_WINDOW_SET_BUFFERS_SIZE: {
        // Buffers smaller than this are reallocated at their next dequeue.
        int size = va_arg(ap, int);
        if (size < 0) return -EINVAL;
        mStats.buffersSize = size;
        return 0;
      }
      default:
        __android_log_print(ANDROID_LOG_WARN, TAG, "%s: unknown perform operation %d",
                            mOptions.name.c_str(), op);
        return -ENOENT;
    }
  }

  const media_testing::WindowOptions mOptions;
  std::mutex mLock;
  std::condition_variable mCond;
  std::vector<Slot> mSlots;
  std::deque<int> mFree;  // free slots, the longest free first
  // Buffer geometry requested by the client; 0 width and height mean the options size.
  int mGeometryW = 0, mGeometryH = 0, mGeometryFormat = 0;
  // -1 when no timestamp is set for the next queued buffer.
  int64_t mTimestampNs = -1;
  media_testing::WindowStats mStats;
  std::vector<media_testing::ShownFrame> mFrames;
};

TestWindow* AsTestWindow(ANativeWindow* window) {
  std::lock_guard<std::mutex> lock(g_liveLock);
  // Membership in the live set is checked under its lock before the cast.
  return LiveWindows().count(window) ? static_cast<TestWindow*>(window) : nullptr;
}

}  // namespace

bool IsTestWindow(ANativeWindow* window) { return AsTestWindow(window) != nullptr; }

// Records a picture on a test window without going through the buffer queue; false for any other
// window or when the picture cannot be read.
bool ShowPictureOnWindow(ANativeWindow* window, const uint8_t* base, size_t size,
                         const PictureLayout& layout, int64_t timestampUs, const char* via) {
  TestWindow* w = AsTestWindow(window);
  return w && w->show(base, size, layout, timestampUs, via);
}

}  // namespace android

namespace media_testing {

android::sp<ANativeWindow> CreateTestWindow(const WindowOptions& options) {
  return android::sp<ANativeWindow>(new android::TestWindow(options));
}

// Only windows created afterwards see the new defaults.
void SetDefaultWindowOptions(const WindowOptions& options) {
  std::lock_guard<std::mutex> lock(android::g_defaultsLock);
  android::DefaultOptions() = options;
}

// A window that is not a live test window gives an empty list here, a false wait and default stats
// below.
std::vector<ShownFrame> ShownFrames(ANativeWindow* window) {
  android::TestWindow* w = android::AsTestWindow(window);
  return w ? w->frames() : std::vector<ShownFrame>();
}

bool WaitForShownFrames(ANativeWindow* window, size_t count, int timeoutMs) {
  android::TestWindow* w = android::AsTestWindow(window);
  return w && w->waitForFrames(count, timeoutMs);
}

WindowStats GetWindowStats(ANativeWindow* window) {
  android::TestWindow* w = android::AsTestWindow(window);
  return w ? w->stats() : WindowStats();
}

}  // namespace media_testing

namespace android {

// For the Java surface stand-in: a window with the process's default options
// (name and size from the surface).
sp<ANativeWindow> CreateDefaultTestWindow(const char* name, int width, int height) {
  // Defaults are copied under their lock, then a non-null name and positive sizes override them.
  media_testing::WindowOptions options;
  {
    std::lock_guard<std::mutex> lock(g_defaultsLock);
    options = DefaultOptions();
  }
  if (name) options.name = name;
  if (width > 0) options.width = width;
  if (height > 0) options.height = height;
  return media_testing::CreateTestWindow(options);
}

}  // namespace android
