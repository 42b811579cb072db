/*
 * A reference-counted media buffer that wraps caller memory, owns malloc'd memory or carries a
 * graphic buffer, along with a valid range and metadata. Without an observer, release deletes the
 * buffer at once. With one, the release that takes the count from 1 to 0 hands the buffer back to
 * the observer instead, and the destructor requires the observer to have been detached first.
 */
#include <media/stagefright/MediaBuffer.h>

#include <stdlib.h>

#include <android/log.h>
#include <media/stagefright/MetaData.h>
#include <ui/GraphicBuffer.h>

#define LOG_TAG "MediaBuffer"
#include <media/stagefright/foundation/ADebug.h>

namespace android {

MediaBuffer::MediaBuffer(void* data, size_t size)
    : mObserver(nullptr), mRefCount(0), mData(data), mSize(size), mRangeOffset(0),
      mRangeLength(size), mOwnsData(false), mMetaData(new MetaData) {}

// Asking for 1 byte when size is 0 keeps mData non-null, while size() still reports 0.
MediaBuffer::MediaBuffer(size_t size)
    : mObserver(nullptr), mRefCount(0), mData(malloc(size ? size : 1)), mSize(size),
      mRangeOffset(0), mRangeLength(size), mOwnsData(true), mMetaData(new MetaData) {}

// There is no CPU memory, and size 0 is why set_range skips its bound check for this kind of
// buffer.
MediaBuffer::MediaBuffer(const sp<GraphicBuffer>& graphicBuffer)
    : mObserver(nullptr), mRefCount(0), mData(nullptr), mSize(0), mRangeOffset(0),
      mRangeLength(0), mGraphicBuffer(graphicBuffer), mOwnsData(false),
      mMetaData(new MetaData) {}

MediaBuffer::~MediaBuffer() {
  CHECK(mObserver == nullptr);
  if (mOwnsData) free(mData);
}

void MediaBuffer::release() {
  if (mObserver == nullptr) {
    CHECK_EQ(mRefCount.load(), 0);
    delete this;
    return;
  }
  // fetch_sub returns the count before the decrement. After two add_ref calls, the second release
  // sees 1 and returns the buffer to the observer.
  int prev = mRefCount.fetch_sub(1);
  if (prev == 1) {
    mObserver->signalBufferReturned(this);
    return;
  }
  // A previous count of 0 or less means more releases than references, and this aborts.
  CHECK_GT(prev, 0);
}

void MediaBuffer::add_ref() { mRefCount.fetch_add(1); }

void* MediaBuffer::data() const { return mData; }
size_t MediaBuffer::size() const { return mSize; }
size_t MediaBuffer::range_offset() const { return mRangeOffset; }
size_t MediaBuffer::range_length() const { return mRangeLength; }

void MediaBuffer::set_range(size_t offset, size_t length) {
  // Offset is checked first, so mSize - offset cannot wrap. With size 100, (90, 20) aborts and
  // (90, 10) passes.
  if (mGraphicBuffer == nullptr && (offset > mSize || length > mSize - offset)) {
    __android_log_assert("offset + length <= size", LOG_TAG,
                         "set_range(%zu, %zu) outside a buffer of %zu bytes", offset, length, mSize);
  }
  mRangeOffset = offset;
  mRangeLength = length;
}

sp<GraphicBuffer> MediaBuffer::graphicBuffer() const { return mGraphicBuffer; }

sp<MetaData> MediaBuffer::meta_data() { return mMetaData; }

void MediaBuffer::reset() {
  mMetaData->clear();
  set_range(0, mSize);
}

void MediaBuffer::setObserver(MediaBufferObserver* observer) {
  // An observer can only be set while none is attached, or be cleared with null.
  CHECK(observer == nullptr || mObserver == nullptr);
  mObserver = observer;
}

int MediaBuffer::refcount() const { return mRefCount.load(); }

}  // namespace android
