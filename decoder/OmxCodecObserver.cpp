/*
 * Relays one OMX node's binder messages to a single delegate: setDelegate links the two, onMessage
 * dispatches events and emptied and filled buffers by message type, and registerBuffers passes the
 * memory heap on. One mutex guards the delegate pointer and stays held for each delivery. Because
 * of that, clearDelegate, which the delegate calls before it goes away, cannot return while a
 * message is still being handled.
 */
#include "OmxCodecObserver.h"

#include "DiagLog.h"

OmxCodecObserver::OmxCodecObserver() : mDelegate(nullptr) {}

void OmxCodecObserver::setDelegate(OmxCodecObserverDelegate* delegate) {
  {
    // The lock covers only the store, so the delegate's setObserver call runs without the
    // observer's mutex.
    std::lock_guard<std::mutex> hold(mDelegateLock);
    mDelegate = delegate;
  }
  OMX_LOGT("OBSERVER IS SET!\n");
  if (mDelegate != nullptr) mDelegate->setObserver(this);
}

void OmxCodecObserver::onMessage(android::omx_message const& msg) {
  OMX_LOGT("message.type = %d \n", static_cast<int>(msg.type));
  std::lock_guard<std::mutex> hold(mDelegateLock);
  // Once clearDelegate has run, every message is dropped here.
  if (mDelegate == nullptr) return;
  switch (msg.type) {
    case android::omx_message::EVENT:
      OMX_LOGT("EVENT: %d, data1 %ld, data2 %ld \n", static_cast<int>(msg.u.event_data.event),
               static_cast<long>(msg.u.event_data.data1), static_cast<long>(msg.u.event_data.data2));
      mDelegate->onOmxObserverEvent(msg);
      break;
    case android::omx_message::EMPTY_BUFFER_DONE:
      OMX_LOGT("OMX MESSAGE: EMPTY BUFFER DONE\n");
      mDelegate->onOmxObserverEmptyBufferDone(msg);
      break;
    case android::omx_message::FILL_BUFFER_DONE:
      OMX_LOGT("OMX MESSAGE: FILL BUFFER DONE (%d) LAST = %d\n",
               static_cast<int>(msg.u.extended_buffer_data.range_length),
               static_cast<int>(msg.u.extended_buffer_data.flags & OMX_BUFFERFLAG_EOS));
      mDelegate->onOmxObserverFillBufferDone(msg);
      break;
    // Other message types reach no delegate and are only logged.
    default:
      OMX_LOGT("default called, message not handled\n");
      break;
  }
}

void OmxCodecObserver::registerBuffers(android::sp<android::IMemoryHeap> const& heap) {
  OMX_LOGT("PMEM INFO SET\n");
  std::lock_guard<std::mutex> hold(mDelegateLock);
  // With no delegate set the heap is dropped.
  if (mDelegate != nullptr) mDelegate->setMPmemInfo(heap);
}

void OmxCodecObserver::clearDelegate() {
  std::lock_guard<std::mutex> hold(mDelegateLock);
  mDelegate = nullptr;
}
