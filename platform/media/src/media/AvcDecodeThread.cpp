// The component's decoding thread: takes input buffers, feeds the engine,
// and lays finished pictures into output buffers, announcing new picture
// sizes and crops on the way (and waiting until the client has taken them in).

#include "media/AvcComponent.h"

#include <android/log.h>

#include "media/AvcBufferExtra.h"
#include "media/FaultState.h"
#include "media/PictureWriter.h"

#define TAG "OMX.vndr.avc"

namespace android {

namespace {

// Pictures decoded ahead of the output buffers before input waits.
const size_t kMaxPictures = 4;

}  // namespace

void AvcComponent::threadLoop() {
  std::unique_lock<std::mutex> lock(mLock);
  while (!mQuit) {
    if (mEngineRestart == kEngineReset) mEngine->reset();
    if (mEngineRestart == kEngineFlush) mEngine->flush();
    mEngineRestart = kEngineKeep;
    if (mState == OMX_StateExecuting && !mStopped && !mHalted) {
      if (emitOutput()) continue;
      if (consumeInput(lock)) continue;
    }
    mWake.wait(lock);
  }
}

bool AvcComponent::consumeInput(std::unique_lock<std::mutex>& lock) {
  Port& in = mPorts[kInputPort];
  if (!in.def.bEnabled || mInputQueue.empty() || mPictures.size() >= kMaxPictures) return false;
  OMX_BUFFERHEADERTYPE* h = mInputQueue.front();
  mInputQueue.pop_front();
  ExtraOf(h)->withComponent = false;
  if (in.def.format.video.eCompressionFormat != OMX_VIDEO_CodingAVC) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "input coding %d is not H.264",
                        (int)in.def.format.video.eCompressionFormat);
    mCallbacks->onEmptyBufferDone(h);
    event(OMX_EventError, (OMX_U32)OMX_ErrorFormatNotDetected, 0);
    mStopped = true;
    return true;
  }
  if (mInputEos) {
    __android_log_print(ANDROID_LOG_WARN, TAG, "%lu bytes after the end of stream ignored",
                        (unsigned long)h->nFilledLen);
    mCallbacks->onEmptyBufferDone(h);
    return true;
  }
  // The bytes are taken out of the buffer, which goes back at once; the
  // decoding itself runs without the lock.
  std::vector<uint8_t> data(h->pBuffer + h->nOffset, h->pBuffer + h->nOffset + h->nFilledLen);
  const bool eos = (h->nFlags & OMX_BUFFERFLAG_EOS) != 0;
  const OMX_TICKS time = h->nTimeStamp;
  const unsigned generation = mGeneration;
  mCallbacks->onEmptyBufferDone(h);
  checkFaultEvents();

  lock.unlock();
  if (!data.empty()) mEngine->feed(data.data(), data.size(), (int64_t)time);
  if (eos) mEngine->drain();
  lock.lock();

  Picture picture;
  if (mHalted) return true;  // the server died while this was decoded
  if (generation != mGeneration) {  // reset while decoding: the output is stale
    while (mEngine->nextPicture(&picture)) {
    }
    if (mEngineRestart == kEngineKeep) mEngineRestart = kEngineFlush;
    return true;
  }
  while (mEngine->nextPicture(&picture)) mPictures.push_back(picture);
  if (eos) {
    mInputEos = true;
    mEosTimestamp = time;
  }
  return true;
}

bool AvcComponent::emitOutput() {
  Port& out = mPorts[kOutputPort];
  if (!out.def.bEnabled || out.enablePending || mAwaitingReconfig || mCropUnread) return false;
  if (mPictures.empty()) {
    if (!mInputEos || mOutputEosSent || mOutputQueue.empty()) return false;
    // Nothing left to show: the end of stream travels in an empty buffer.
    OMX_BUFFERHEADERTYPE* h = mOutputQueue.front();
    mOutputQueue.pop_front();
    ExtraOf(h)->withComponent = false;
    h->nOffset = 0;
    h->nFilledLen = 0;
    h->nFlags = OMX_BUFFERFLAG_EOS;
    h->nTimeStamp = mEosTimestamp;
    mOutputEosSent = true;
    mCallbacks->onFillBufferDone(h);
    return true;
  }
  // The newest picture waits until the next one (or the end of stream) shows
  // whether it is the last.
  if (mPictures.size() == 1 && !mInputEos) return false;

  const Picture& p = mPictures.front();
  OMX_VIDEO_PORTDEFINITIONTYPE& v = out.def.format.video;
  if ((OMX_U32)p.width != v.nFrameWidth || (OMX_U32)p.height != v.nFrameHeight) {
    __android_log_print(ANDROID_LOG_INFO, TAG, "stream is %dx%d, output port %lux%lu: reconfigure",
                        p.width, p.height, (unsigned long)v.nFrameWidth,
                        (unsigned long)v.nFrameHeight);
    SetOutputGeometry(&out.def, p.width, p.height);
    mCrop.nLeft = p.cropLeft;
    mCrop.nTop = p.cropTop;
    mCrop.nWidth = (OMX_U32)(p.cropRight - p.cropLeft);
    mCrop.nHeight = (OMX_U32)(p.cropBottom - p.cropTop);
    mAwaitingReconfig = true;
    event(OMX_EventPortSettingsChanged, kOutputPort, 0);
    return true;
  }
  if (mCrop.nLeft != p.cropLeft || mCrop.nTop != p.cropTop ||
      mCrop.nWidth != (OMX_U32)(p.cropRight - p.cropLeft) ||
      mCrop.nHeight != (OMX_U32)(p.cropBottom - p.cropTop)) {
    mCrop.nLeft = p.cropLeft;
    mCrop.nTop = p.cropTop;
    mCrop.nWidth = (OMX_U32)(p.cropRight - p.cropLeft);
    mCrop.nHeight = (OMX_U32)(p.cropBottom - p.cropTop);
    // The picture goes out once the client has read the crop it needs.
    mCropUnread = true;
    event(OMX_EventPortSettingsChanged, kOutputPort, OMX_IndexConfigCommonOutputCrop);
    return true;
  }
  if (mOutputQueue.empty()) return false;

  OMX_BUFFERHEADERTYPE* h = mOutputQueue.front();
  mOutputQueue.pop_front();
  ExtraOf(h)->withComponent = false;
  OutputLayout layout{v.eColorFormat, (int)v.nStride, (int)v.nSliceHeight};
  size_t filled = WritePicture(p, layout, h->pBuffer, h->nAllocLen);
  const bool last = mInputEos && mPictures.size() == 1;
  h->nOffset = 0;
  h->nFilledLen = (OMX_U32)filled;
  h->nTimeStamp = p.timestampUs;
  h->nFlags = OMX_BUFFERFLAG_ENDOFFRAME;
  if (p.keyFrame) h->nFlags |= OMX_BUFFERFLAG_SYNCFRAME;
  if (last) h->nFlags |= OMX_BUFFERFLAG_EOS;
  if (last) mOutputEosSent = true;
  mPictures.pop_front();
  if (filled == 0) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "picture does not fit a buffer of %lu bytes",
                        (unsigned long)h->nAllocLen);
    mCallbacks->onFillBufferDone(h);
    event(OMX_EventError, (OMX_U32)OMX_ErrorHardware, 0);
    mStopped = true;
    return true;
  }
  mCallbacks->onFillBufferDone(h);
  countFrame();
  return true;
}

void AvcComponent::countFrame() {
  mFramesOut++;
  Counters().framesDecoded++;
  checkFaultEvents();
  if (DeathDueAfterFrames(mFramesOut)) {
    // Dies now, holding every buffer it was lent.
    mHalted = true;
    mCallbacks->onServerDeathDue();
  }
}

void AvcComponent::checkFaultEvents() {
  media_testing::MediaFaults f = Faults();
  if (f.unknownEventAfterFrames >= 0 && !mUnknownEventSent && mFramesOut >= f.unknownEventAfterFrames) {
    mUnknownEventSent = true;
    event((OMX_EVENTTYPE)f.unknownEvent, f.unknownData1, f.unknownData2);
  }
  if (f.errorEventAfterFrames >= 0 && !mErrorEventSent && mFramesOut >= f.errorEventAfterFrames) {
    mErrorEventSent = true;
    mStopped = true;
    event(OMX_EventError, f.errorData1, f.errorData2);
  }
}

}  // namespace android
