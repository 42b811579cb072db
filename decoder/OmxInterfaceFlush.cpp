// Seeking: OmxInterface::flush. A player that jumps to another place of
// its file flushes the decoder, then goes on sending access units from an
// IDR; the decoder behaves as if that IDR began a new stream, with the same
// node, buffers, threads and window.
//
// Steps: wait for an output port reconfiguration under way to end (it spans
// several events of the event thread); stop lending output buffers and
// offering frames; OMX_CommandFlush on both ports; wait for both
// completions and every buffer the component held (input and output); wait
// until the output thread is done with what it took, dropping what is still
// queued; open the input again (also after end of input, starting the
// output thread again when the stream had ended); lend the output buffers
// again. Every wait ends when the sticky error is set or the service dies.

#include <pthread.h>

#include "DiagLog.h"
#include "OmxInterface.h"
#include "ResultCodes.h"

template <typename Pred>
void OmxInterface::waitForChange(Pred done) {
  for (;;) {
    const unsigned seen = mChangeCount.load();
    if (done() || flushStopped()) return;
    std::unique_lock<std::mutex> hold(mChangeLock);
    mChangeCond.wait(hold, [&] { return mChangeCount.load() != seen; });
  }
}

bool OmxInterface::flushStopped() const { return mThreadError.load() != 0 || serviceDied(); }

bool OmxInterface::inputBuffersBack() {
  std::lock_guard<std::mutex> hold(mInputLock);
  for (const BufferInfo& info : mPortBuffers[kPortIndexInputBuffer]) {
    if (info.mStatus.load() == OWNED_BY_COMPONENT) return false;
  }
  return true;
}

void OmxInterface::dropQueuedOutput() {
  // The output thread drops what it takes while mFlushing is set; once it
  // has ended (end of stream) the records still queued are dropped here.
  std::unique_lock<std::recursive_mutex> records(mOutputRecordsLock);
  mOutputBatchDone.wait(records, [this] {
    if (mOutputBatchBusy) return false;
    // The last frame was delivered: the thread is on its way out.
    if (mOutputDone.load() && !mOutputThreadExited) return false;
    if (mOutputThreadExited) return true;
    mOutputQueue->lock();
    const bool empty = mOutputQueue->isEmpty();
    mOutputQueue->unlock();
    return empty;
  });
  mOutputQueue->lock();
  while (mOutputQueue->dequeue() != nullptr) {
  }
  mOutputQueue->unlock();
}

void OmxInterface::restartOutputThread() {
  bool exited;
  {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    exited = mOutputThreadExited;
  }
  mOutputDone.store(false);
  if (!exited) return;
  sem_wait(&mOutputThreadExitSem);
  pthread_join(mOutputThread, nullptr);
  {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mOutputThreadExited = false;
  }
  OMX_LOGT("CREATE DATA OUTPUT THREAD");
  if (pthread_create(&mOutputThread, nullptr, DataOutputThread, this) != 0) {
    mOutputThreadRunning.store(false);
    setThreadError(FRAMA_NO_OUTPUT_THREAD);
  }
}

int OmxInterface::flush() {
  if (serviceDied()) return android::DEAD_OBJECT;
  // Before init, after deInit or with decoding ended by an error there is
  // nothing to flush: the sticky error says why.
  if (!mInitialized.load() || mStopping.load() || mDeactivated.load() || mThreadError.load() != 0) {
    return mThreadError.load();
  }
  OMX_LOGT("FLUSH BEGIN");
  waitForChange([this] { return !mPortReconfiguring.load(); });
  if (flushStopped()) return mThreadError.load();
  {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mFlushing.store(true);
  }
  mFlushCompletions.store(0);
  android::status_t err = omxStatus(mOMX->sendCommand(mNode, OMX_CommandFlush, OMX_ALL));
  if (err != android::OK && !serviceDied()) {
    OMX_LOGE("FLUSH: Unable to send command to flush the ports: error %d", err);
    setThreadError(FRAMA_SEND_COMMAND);
  }
  OMX_LOGT("FLUSH WAIT FOR PORT BUFFERS");
  waitForChange([this] {
    return mFlushCompletions.load() >= 2 && inputBuffersBack() &&
           portBuffersHaveBeenReturned(kPortIndexOutputBuffer);
  });
  if (!flushStopped()) dropQueuedOutput();
  if (flushStopped()) {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mFlushing.store(false);
    OMX_LOGE("FLUSH ENDED BY ERROR %d", mThreadError.load());
    return mThreadError.load();
  }
  mInputEosSent.store(false);
  mOutputEosReceived.store(false);
  restartOutputThread();
  mIdleSinceFlush.store(true);
  if (mPhase.load() == kDraining) setPhase(kDecoding);
  {
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mFlushing.store(false);
  }
  fillOutputBuffers();
  OMX_LOGT("FLUSH COMPLETE");
  return serviceDied() ? android::DEAD_OBJECT : mThreadError.load();
}
