#ifndef DECODER_BUFFERINFO_H
#define DECODER_BUFFERINFO_H

// One buffer of an OMX port, kept by value in the port's list. mBusy and
// mStatus are the hand-over protocol between the client, binder and output
// threads, so they are atomic; every other field is written by the thread
// that currently owns the buffer.

#include <binder/IMemory.h>
#include <utils/Errors.h>  // status_t, used by IOMX.h
#include <media/IOMX.h>
#include <stdint.h>

#include <atomic>

namespace android {
class MediaBuffer;
}

enum BufferStatus {
  OWNED_BY_US = 0,
  OWNED_BY_COMPONENT = 1,
  OWNED_BY_NATIVE_WINDOW = 2,
  OWNED_BY_CLIENT = 3,
};

struct BufferInfo {
  BufferInfo() {}
  BufferInfo(const BufferInfo& o) { *this = o; }
  BufferInfo& operator=(const BufferInfo& o) {
    mBufferId = o.mBufferId;
    mBusy.store(o.mBusy.load());
    mStatus.store(o.mStatus.load());
    mMediaBuffer = o.mMediaBuffer;
    mMem = o.mMem;
    mSize = o.mSize;
    mData = o.mData;
    mFilledLength = o.mFilledLength;
    mTimestampUs = o.mTimestampUs;
    mOutputData = o.mOutputData;
    mFrameIsLast = o.mFrameIsLast;
    return *this;
  }

  android::IOMX::buffer_id mBufferId = nullptr;
  std::atomic<bool> mBusy{false};
  std::atomic<int> mStatus{OWNED_BY_US};
  // Output wrapper for rendering, native-window build only (always null in
  // the renderer build and on input).
  android::MediaBuffer* mMediaBuffer = nullptr;
  android::sp<android::IMemory> mMem;
  uint32_t mSize = 0;
  void* mData = nullptr;
  uint32_t mFilledLength = 0;
  int64_t mTimestampUs = 0;
  void* mOutputData = nullptr;
  bool mFrameIsLast = false;
};

#endif
