// OmxInterface buffers and data flow: port allocation and release, input
// submission, output collection and the output thread.

#include <media/stagefright/foundation/ADebug.h>
#include <stdint.h>
#include <string.h>

#include "DiagLog.h"
#include "OmxInterface.h"
#include "ResultCodes.h"

using android::sp;
using android::status_t;

namespace {

// Upper bound of buffers a port may ask for.
constexpr OMX_U32 kMaxBufferCount = 10000;
// Refused with this code: more input bytes than an input buffer holds.
constexpr int kInputTooLarge = 32;

}  // namespace

BufferInfo* OmxInterface::findBuffer(int port, android::IOMX::buffer_id id) {
  for (BufferInfo& info : mPortBuffers[port]) {
    if (info.mBufferId == id) return &info;
  }
  return nullptr;
}

int OmxInterface::allocateBuffersOnPort(int port) {
  int handled = 0;
  if (port == kPortIndexOutputBuffer && allocateOutputPathBuffers(port, &handled)) return handled;
  OMX_LOGT("allocateBuffersOnPort %d BEGIN", port);
  OMX_PARAM_PORTDEFINITIONTYPE def;
  status_t err = getPortDefinition(port, &def);
  if (err != android::OK || def.nBufferCountActual > kMaxBufferCount) {
    OMX_LOGE("ALLOCATE BUFFERS: Could not get port definition: %d", err);
    return FRAMA_GET_PORT_DEFINITION;
  }
  const uint64_t total = static_cast<uint64_t>(def.nBufferCountActual) * def.nBufferSize;
  if (total > SIZE_MAX / 2) {
    OMX_LOGE("Memory dealer allocation failed for port %d buffer %d\n", port, 0);
    return FRAMA_NO_MEMORY;
  }
  std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
  sp<android::MemoryDealer> dealer =
      new android::MemoryDealer(static_cast<size_t>(total), "OMXWrapper");
  mDealer[port] = dealer;
  mPortBuffers[port].reserve(mPortBuffers[port].size() + def.nBufferCountActual);
  for (OMX_U32 i = 0; i < def.nBufferCountActual; ++i) {
    sp<android::IMemory> mem = dealer->allocate(def.nBufferSize);
    OMX_LOGT("Memory dealer allocation for port %d buffer size %d\n", port,
             static_cast<int>(def.nBufferSize));
    if (mem == nullptr) {
      OMX_LOGE("Memory dealer allocation failed for port %d buffer %d\n", port, static_cast<int>(i));
      return FRAMA_NO_MEMORY;
    }
    android::IOMX::buffer_id id = nullptr;
    void* data = nullptr;
    if (mPortAllocMode[port] == 1) {
      err = omxStatus(mOMX->useBuffer(mNode, port, mem, &id));
    } else if (mPmemHeap != nullptr) {
      mem.clear();
      err = omxStatus(mOMX->allocateBuffer(mNode, port, def.nBufferSize, &id, &data));
    } else {
      err = omxStatus(mOMX->allocateBufferWithBackup(mNode, port, mem, &id));
    }
    if (err != android::OK) {
      OMX_LOGE("Could not allocate memory: port %d buffer %d error %d\n", port, static_cast<int>(i),
               err);
      return FRAMA_NO_MEMORY;
    }
    BufferInfo info;
    info.mBufferId = id;
    info.mMem = mem;
    info.mSize = def.nBufferSize;
    info.mData = mem != nullptr ? mem->pointer() : data;
    mPortBuffers[port].push_back(info);
  }
  OMX_LOGT("allocateBuffersOnPort %d COMPLETE", port);
  return 0;
}

int OmxInterface::freeBuffersOnPort(unsigned long port) {
  if (port > 1) return android::BAD_VALUE;
  // A message the dead service was delivering may still be under way: it
  // must be done before its record goes (no other comes after the death).
  // Before the records lock, which such a delivery may be waiting for.
  if (serviceDied() && mObserver != nullptr) mObserver->clearDelegate();
  std::unique_lock<std::recursive_mutex> records(mOutputRecordsLock);
  if (port == kPortIndexOutputBuffer) {
    // Pictures that came back before the release are still shown, and no
    // record may vanish while the output thread holds it.
    mOutputBatchDone.wait(records, [this] {
      if (mOutputBatchBusy) return false;
      if (!mOutputThreadRunning.load() || mOutputThreadExited) return true;
      mOutputQueue->lock();
      const bool empty = mOutputQueue->isEmpty();
      mOutputQueue->unlock();
      return empty;
    });
  }
  return freeBuffersLocked(port);
}

int OmxInterface::freeBuffersLocked(unsigned long port) {
  OMX_LOGT("freeBuffersOnPort BEGIN");
  if (port == kPortIndexOutputBuffer && mOutputQueue != nullptr) {
    // Records about to disappear must not stay queued for the output thread.
    mOutputQueue->lock();
    while (mOutputQueue->dequeue() != nullptr) {
    }
    mOutputQueue->unlock();
    outputBuffersFreeing();
  }
  int result = 0;
  std::vector<BufferInfo>& list = mPortBuffers[port];
  for (size_t i = list.size(); i-- > 0;) {
    BufferInfo& info = list[i];
    // A dead service has nothing left to free; what it held is ours again.
    const bool dead = serviceDied();
    status_t err = dead ? android::OK
                        : omxStatus(mOMX->freeBuffer(mNode, static_cast<OMX_U32>(port),
                                                     info.mBufferId));
    if (err != android::OK && !serviceDied()) {
      OMX_LOGE("Warning, free Buffer failed, to be freed later");
      result = err;
    } else {
      if (serviceDied() && info.mStatus.load() != OWNED_BY_NATIVE_WINDOW) {
        info.mStatus.store(OWNED_BY_US);
      }
      releasePortBuffer(port, &info);
      if (mPortAllocMode[port] == 1) info.mMem.clear();
    }
    list.erase(list.begin() + static_cast<long>(i));
  }
  OMX_LOGT("freeBuffersOnPort COMPLETE");
  return result;
}

bool OmxInterface::portBuffersHaveBeenReturned(int port) {
  // The list may be freed meanwhile (deInit after the service died, while
  // a reconfiguration still looks).
  std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
  for (const BufferInfo& info : mPortBuffers[port]) {
    if (info.mBusy.load()) return false;
  }
  return true;
}

int OmxInterface::reserveInputBuffer(void** bufferInfo, void** data) {
  if (bufferInfo != nullptr) *bufferInfo = nullptr;
  if (data != nullptr) *data = nullptr;
  if (serviceDied()) return android::DEAD_OBJECT;
  if (mInputEosSent.load()) {
    OMX_LOGE("Client Shutting Down: Input Data ignored");
    return -2;
  }
  std::lock_guard<std::mutex> hold(mInputLock);
  for (BufferInfo& info : mPortBuffers[kPortIndexInputBuffer]) {
    if (info.mBusy.load()) continue;
    info.mBusy.store(true);
    if (bufferInfo != nullptr) *bufferInfo = &info;
    if (data != nullptr) *data = info.mData;
    return 0;
  }
  return -1;
}

BufferInfo* OmxInterface::findFreeInputBuffer(bool takeReserved) {
  for (BufferInfo& info : mPortBuffers[kPortIndexInputBuffer]) {
    const bool busy = info.mBusy.load();
    const int status = info.mStatus.load();
    if (!busy && status != OWNED_BY_COMPONENT) return &info;
    // Reserved by the client: still ours.
    if (takeReserved && busy && status == OWNED_BY_US) return &info;
  }
  return nullptr;
}

void OmxInterface::lendInputBuffer(BufferInfo* info) {
  // The component's from here: its empty-buffer-done may arrive before
  // emptyBuffer returns.
  info->mBusy.store(true);
  info->mStatus.store(OWNED_BY_COMPONENT);
}

int OmxInterface::sendInputData(void* data, unsigned int size, long long timestampUs) {
  if (serviceDied()) return android::DEAD_OBJECT;
  if (mInputEosSent.load()) return 0;
  BufferInfo* info = nullptr;
  bool wasReserved = false;
  {
    std::lock_guard<std::mutex> hold(mInputLock);
    info = findFreeInputBuffer(true);
    if (info == nullptr) return -1;
    if (size > info->mSize || (size > 0 && (data == nullptr || info->mData == nullptr))) {
      OMX_LOGE("sendInputData: %u bytes do not fit an input buffer of %u bytes", size,
               static_cast<unsigned>(info->mSize));
      return kInputTooLarge;
    }
    // A reserved record taken here stays reserved if the component refuses it.
    wasReserved = info->mBusy.load();
    lendInputBuffer(info);
  }
  if (size > 0) memcpy(info->mData, data, size);
  OMX_LOGT("emptyBuffer 0x%x, len %d, time %lld\n",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(data)), static_cast<int>(size),
           timestampUs);
  status_t err = omxStatus(mOMX->emptyBuffer(mNode, info->mBufferId, 0, size, 0, timestampUs));
  if (err != android::OK) {
    returnRefusedInput(info, wasReserved);
    OMX_LOGE("ETB::emptyBuffer failed w/ error 0x%08x \n", static_cast<unsigned>(err));
    return deathOr(-2);
  }
  if (size > 0) mUnitsSent.fetch_add(1);
  mIdleSinceFlush.store(false);
  return 0;
}

void OmxInterface::returnRefusedInput(BufferInfo* info, bool reserved) {
  // Free again (also for the end of input), or still the client's when it
  // had reserved the record.
  std::lock_guard<std::mutex> hold(mInputLock);
  info->mStatus.store(OWNED_BY_US);
  info->mBusy.store(reserved);
}

int OmxInterface::sendFinalBuffer(void* bufferInfo, long long timestampUs) {
  OMX_LOGT("SEND FINAL BUFFER\n");
  if (serviceDied()) return android::DEAD_OBJECT;
  BufferInfo* info = nullptr;
  bool wasBusy = false;
  {
    std::lock_guard<std::mutex> hold(mInputLock);
    for (BufferInfo& candidate : mPortBuffers[kPortIndexInputBuffer]) {
      if (&candidate == bufferInfo) info = &candidate;
    }
    if (info == nullptr) return -1;  // not an input record
    // sendInputData may have sent the reserved record already. Submitting a
    // buffer the component holds would rewrite its header (length, flags)
    // under the component: its data would be lost and the stream cut short.
    if (info->mStatus.load() == OWNED_BY_COMPONENT) {
      OMX_LOGE("SEND FINAL BUFFER: buffer %p is with the component\n", info->mBufferId);
      return -1;
    }
    wasBusy = info->mBusy.load();
    info->mSize = 0;
    lendInputBuffer(info);
  }
  status_t err = omxStatus(mOMX->emptyBuffer(mNode, info->mBufferId, 0, 0, OMX_BUFFERFLAG_EOS,
                                             static_cast<OMX_TICKS>(timestampUs)));
  if (err != android::OK) {
    returnRefusedInput(info, wasBusy);
    OMX_LOGE("ETB::emptyBuffer failed w/ error 0x%08x \n", static_cast<unsigned>(err));
    return deathOr(-1);
  }
  mIdleSinceFlush.store(false);
  return 0;
}

int OmxInterface::sendEndOfInputFlag(long long timestampUs) {
  if (serviceDied()) return android::DEAD_OBJECT;
  BufferInfo* info = nullptr;
  {
    std::lock_guard<std::mutex> hold(mInputLock);
    info = findFreeInputBuffer(false);
    if (info == nullptr) return -1;
    lendInputBuffer(info);
  }
  OMX_LOGT("emptyBuffer EOS\n");
  const bool decoding = mPhase.load() == kDecoding;
  if (decoding) setPhase(kDraining);
  status_t err = omxStatus(mOMX->emptyBuffer(mNode, info->mBufferId, 0, 0, OMX_BUFFERFLAG_EOS,
                                             static_cast<OMX_TICKS>(timestampUs)));
  if (err != android::OK) {
    if (decoding && !serviceDied()) setPhase(kDecoding);
    returnRefusedInput(info, false);
    OMX_LOGE("ETB::emptyBuffer failed w/ error 0x%08x \n", static_cast<unsigned>(err));
    return deathOr(-2);
  }
  mInputEosSent.store(true);
  mIdleSinceFlush.store(false);
  return 0;
}

void OmxInterface::onOmxObserverEmptyBufferDone(android::omx_message const& msg) {
  OMX_LOGT("onOmxObserverEmptyBufferDone\n");
  BufferInfo* info = findBuffer(kPortIndexInputBuffer, msg.u.buffer_data.buffer);
  if (info == nullptr) {
    OMX_LOGE("Buffer not found in buffer vector.\n");
    setThreadError(FRAMA_BUFFER_NOT_FOUND);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(mInputLock);
    if (!info->mBusy.load() && info->mStatus.load() != OWNED_BY_COMPONENT) {
      OMX_LOGW("We already own input buffer %p, yet received an EMPTY_BUFFER_DONE.",
               info->mBufferId);
    }
    info->mStatus.store(OWNED_BY_US);
    info->mBusy.store(false);
  }
  if (mFlushing.load()) wakeChangeWaiters();
  callInputCallback();
}

void OmxInterface::setThreadError(int code) {
  int expected = 0;
  if (code == 0 || !mThreadError.compare_exchange_strong(expected, code)) return;
  wakeAllWaiters();
  callInputCallback();
}

void OmxInterface::reportError(int code, int detail) {
  int expected = 0;
  if (code == 0 || !mThreadError.compare_exchange_strong(expected, code)) return;
  notifyErrorCallback(code, detail);
  wakeAllWaiters();
  callInputCallback();
}

void OmxInterface::wakeChangeWaiters() {
  mChangeCount.fetch_add(1);
  { std::lock_guard<std::mutex> hold(mChangeLock); }
  mChangeCond.notify_all();
}

void OmxInterface::wakeAllWaiters() {
  // Every thread that may wait for work which a failure has ended.
  sem_post(&mEndOfStreamSem);     // deInit, waiting for the last frame
  sem_post(&mOutputReturnedSem);  // deInit or a reconfiguration, waiting for buffers
  sem_post(&mOutputReadySem);     // the output thread, which then ends
  sem_post(&mEventSem);           // the event thread, which then ends
  sem_post(&mStateSem);           // init or deInit, waiting for a state (waits re-check)
  wakeChangeWaiters();            // a flush
}

int OmxInterface::fillOutputBuffer(BufferInfo* info) {
  if (info == nullptr) return FRAMA_FILL_BUFFER_ERROR;
  if (serviceDied()) return android::DEAD_OBJECT;  // the buffer stays ours
  int rc = 0;
  {
    // Under the records lock: no buffer is lent once deInit or a
    // reconfiguration has begun taking the port's buffers back.
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    if (mPortReconfiguring.load() || mStopping.load() || mFlushing.load()) return 0;
    if (info->mBusy.load()) {
      OMX_LOGE("fillOutputBuffer, this port is in use");
      return 0;
    }
    if (mOutputEosReceived.load()) {
      OMX_LOGE("There is no more output data available, not calling fillOutputBuffer");
      return 0;
    }
    rc = lendOutputBuffer(info);
  }
  // A refused buffer would never come back: decoding could not go on, and
  // deInit would wait for a last frame for ever.
  if (rc != 0) setThreadError(rc);
  return rc;
}

int OmxInterface::lendOutputBuffer(BufferInfo* info) {
  const int prepared = prepareOutputBuffer(info);
  if (prepared != 0) return prepared;
  info->mOutputData = nullptr;
  info->mFilledLength = 0;
  info->mFrameIsLast = false;
  // Marked before the call: the fill-buffer-done may arrive before it returns.
  info->mStatus.store(OWNED_BY_COMPONENT);
  info->mBusy.store(true);
  status_t err = omxStatus(mOMX->fillBuffer(mNode, info->mBufferId));
  if (err != android::OK) {
    info->mBusy.store(false);
    info->mStatus.store(OWNED_BY_US);
    OMX_LOGE("fillBuffer failed w/ error 0x%08x", static_cast<unsigned>(err));
    return FRAMA_FILL_BUFFER_ERROR;
  }
  return 0;
}

int OmxInterface::fillOutputBuffers() {
  std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
  for (BufferInfo& info : mPortBuffers[kPortIndexOutputBuffer]) {
    if (info.mStatus.load() != OWNED_BY_US) continue;
    int rc = fillOutputBuffer(&info);
    if (rc != 0) {
      OMX_LOGE("fillBuffer failed w/ error 0x%08x \n", static_cast<unsigned>(rc));
      return FRAMA_FILL_BUFFER_ERROR;
    }
  }
  return 0;
}

void OmxInterface::returnIomxOutputBuffer(void* bufferId) {
  std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
  BufferInfo* info = findBuffer(kPortIndexOutputBuffer, bufferId);
  if (info == nullptr) return;
  // Ours again; lent now, or by the next fillOutputBuffers when lending is
  // held back (reconfiguration, flush).
  if (info->mStatus.load() == OWNED_BY_CLIENT) info->mStatus.store(OWNED_BY_US);
  fillOutputBuffer(info);
}

int OmxInterface::callOutputCallbackFunction(void* data, unsigned int size, void* extra) {
  if (mOutputCallback == nullptr) return 0;
  return mOutputCallback(static_cast<void*>(this), data, size, extra, mOutputUser);
}

void OmxInterface::onOmxObserverFillBufferDone(android::omx_message const& msg) {
  OMX_LOGT("onOmxObserverFillBufferDone\n");
  const auto& done = msg.u.extended_buffer_data;
  bool known;
  {
    // The list may be freed by a reconfiguration as soon as the last buffer
    // is marked returned, so it is only walked under the records lock.
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    BufferInfo* info = findBuffer(kPortIndexOutputBuffer, done.buffer);
    known = info != nullptr;
    if (known) collectFilledBuffer(info, msg);
  }
  if (known) {
    // Outside the records lock, which the flush's wait takes to look.
    if (mFlushing.load()) wakeChangeWaiters();
    return;
  }
  OMX_LOGE("Buffer not found in buffer vector.\n");
  setThreadError(FRAMA_BUFFER_NOT_FOUND);
}

void OmxInterface::collectFilledBuffer(BufferInfo* info, android::omx_message const& msg) {
  const auto& done = msg.u.extended_buffer_data;
  info->mFilledLength = done.range_length;
  info->mFrameIsLast = (done.flags & OMX_BUFFERFLAG_EOS) != 0;
  info->mOutputData = info->mData;
  info->mTimestampUs = done.timestamp;
  if (done.range_length != 0) mPicturesOut.fetch_add(1);
  describeFilledBuffer(info, msg);
  info->mStatus.store(OWNED_BY_US);
  info->mBusy.store(false);

  mOutputQueue->lock();
  mOutputQueue->add(info);
  mOutputQueue->unlock();
  sem_post(&mOutputReadySem);

  // Someone is taking the port's buffers back (a reconfiguration or deInit):
  // tell it when the last one is home.
  const bool draining = mPortReconfiguring.load() || mOutputDone.load() || mStopping.load() ||
                        mThreadError.load() != 0;
  if (draining && portBuffersHaveBeenReturned(kPortIndexOutputBuffer)) {
    sem_post(&mOutputReturnedSem);
  }
}

void* OmxInterface::DataOutputThread(void* self) {
  static_cast<OmxInterface*>(self)->outputLoop();
  return nullptr;
}

// The output thread. Each wake-up takes every queued record, offers each
// frame to the client and shows it, then refills the declined ones. No lock
// is held while the client's callback runs or a frame is shown, so neither
// may block the binder thread that collects filled buffers.
void OmxInterface::outputLoop() {
  SimpleQueue refill;
  for (;;) {
    takeOutputBatch();
    for (BufferInfo* info : mOutputBatch) deliverOutput(info, &refill);
    finishOutputBatch(&refill);
    if (mOutputDone.load() || mThreadError.load() != 0 || mOutputThreadStop.load()) break;
    sem_wait(&mOutputReadySem);
  }
  {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mOutputThreadExited = true;
  }
  mOutputBatchDone.notify_all();
  sem_post(&mOutputThreadExitSem);
}

void OmxInterface::takeOutputBatch() {
  std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
  mOutputBatch.clear();
  mOutputQueue->lock();
  while (BufferInfo* info = static_cast<BufferInfo*>(mOutputQueue->dequeue())) {
    mOutputBatch.push_back(info);
  }
  mOutputQueue->unlock();
  mOutputBatchBusy = !mOutputBatch.empty();
}

void OmxInterface::deliverOutput(BufferInfo* info, SimpleQueue* refill) {
  OMX_LOGT("queueOutputData %d %x %x %lld", static_cast<int>(info->mFilledLength),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(info->mOutputData)),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(info->mBufferId)),
           static_cast<long long>(info->mTimestampUs));
  // A flush drops what it finds: the record stays ours and is lent again
  // once the flush is done; an end of stream from before it no longer counts.
  if (mFlushing.load()) return;
  // Read first: showing the frame may hand the buffer straight back.
  const bool last = info->mFrameIsLast;
  if (info->mFilledLength != 0 && info->mTimestampUs == kNoTimestampUs) {
    // A frame the component gave no time cannot be placed: it goes back
    // unshown, as if the client had declined it.
    if (mUntimedFrames++ == 0) OMX_LOGW("frame without a time dropped (first of the stream)");
    refill->add(info);
  } else if (info->mFilledLength != 0) {
    int shown = callOutputCallbackFunction(&info->mTimestampUs, sizeof(int64_t), nullptr);
    if (shown == 1) {
      info->mStatus.store(OWNED_BY_CLIENT);
      showFrame(info);
    } else {
      OMX_LOGT("output callback ret 0, refillQueue");
      refill->add(info);
    }
  }
  if (last) {
    checkStreamDecodable();
    OMX_LOGT("mFrameIsLast, signalEndOfOutputStream");
    mOutputDone.store(true);
    sem_post(&mEndOfStreamSem);
  }
}

void OmxInterface::checkStreamDecodable() {
  const unsigned units = mUnitsSent.load();
  if (units == 0 || mPicturesOut.load() != 0) return;
  OMX_LOGE("STREAM NOT DECODABLE: %u access units gave no picture", units);
  reportError(FRAMA_STREAM_UNDECODABLE, static_cast<int>(units));
}

void OmxInterface::finishOutputBatch(SimpleQueue* refill) {
  const bool refilling = mState.load() == OMX_StateExecuting && !mOutputDone.load();
  while (BufferInfo* info = static_cast<BufferInfo*>(refill->dequeue())) {
    if (!refilling) continue;  // left OWNED_BY_US
    OMX_LOGT("from refillQueue, fillOutputBuffer %d %x %x", static_cast<int>(info->mFilledLength),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(info->mOutputData)),
             static_cast<unsigned>(reinterpret_cast<uintptr_t>(info->mBufferId)));
    fillOutputBuffer(info);
  }
  {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mOutputBatch.clear();
    mOutputBatchBusy = false;
  }
  mOutputBatchDone.notify_all();
}
