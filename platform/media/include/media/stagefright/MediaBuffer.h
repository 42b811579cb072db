#ifndef PLATFORM_MEDIA_STAGEFRIGHT_MEDIABUFFER_H
#define PLATFORM_MEDIA_STAGEFRIGHT_MEDIABUFFER_H

// MediaBuffer: a range of bytes (or a graphic buffer) with metadata and a
// plain reference count. With an observer, release() of the last reference
// hands the buffer to the observer's signalBufferReturned() instead of
// deleting it; without one, release() with no other reference deletes it.

#include <stdint.h>
#include <sys/types.h>

#include <atomic>

#include <utils/RefBase.h>

namespace android {

class GraphicBuffer;
class MediaBuffer;
class MetaData;

class MediaBufferObserver {
 public:
  MediaBufferObserver() {}
  virtual ~MediaBufferObserver() {}

  virtual void signalBufferReturned(MediaBuffer* buffer) = 0;

 private:
  MediaBufferObserver(const MediaBufferObserver&) = delete;
  MediaBufferObserver& operator=(const MediaBufferObserver&) = delete;
};

class MediaBuffer {
 public:
  // Wraps memory the caller keeps alive and frees.
  MediaBuffer(void* data, size_t size);
  // Owns a new heap block of `size` bytes.
  explicit MediaBuffer(size_t size);
  // Wraps a graphic buffer (data() is null; size() is 0).
  explicit MediaBuffer(const sp<GraphicBuffer>& graphicBuffer);

  // Drops one reference (see the class comment).
  void release();
  void add_ref();

  void* data() const;
  size_t size() const;
  size_t range_offset() const;
  size_t range_length() const;
  // The range must lie inside size() unless the buffer wraps a graphic
  // buffer (aborts otherwise).
  void set_range(size_t offset, size_t length);

  sp<GraphicBuffer> graphicBuffer() const;
  sp<MetaData> meta_data();

  // Clears the metadata and makes the whole buffer the range.
  void reset();
  void setObserver(MediaBufferObserver* group);
  int refcount() const;

 protected:
  virtual ~MediaBuffer();

 private:
  MediaBuffer(const MediaBuffer&) = delete;
  MediaBuffer& operator=(const MediaBuffer&) = delete;

  MediaBufferObserver* mObserver;
  std::atomic<int> mRefCount;
  void* mData;
  size_t mSize, mRangeOffset, mRangeLength;
  sp<GraphicBuffer> mGraphicBuffer;
  bool mOwnsData;
  sp<MetaData> mMetaData;
};

}  // namespace android

#endif
