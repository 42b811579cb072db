#ifndef DECODER_OMXCODECOBSERVER_H
#define DECODER_OMXCODECOBSERVER_H

// The binder observer of one OMX node. Messages arrive on the platform's
// binder threads and are forwarded to a delegate (the OmxInterface).

#include <binder/IMemory.h>
#include <utils/Errors.h>  // status_t, used by IOMX.h
#include <media/IOMX.h>
#include <utils/RefBase.h>

#include <mutex>

class OmxCodecObserver;

// Receiver of an observer's messages.
class OmxCodecObserverDelegate {
 public:
  virtual ~OmxCodecObserverDelegate() {}
  virtual void setObserver(android::sp<OmxCodecObserver> observer) = 0;
  virtual void setMPmemInfo(android::sp<android::IMemoryHeap> heap) = 0;
  virtual void onOmxObserverEvent(android::omx_message const& msg) = 0;
  virtual void onOmxObserverFillBufferDone(android::omx_message const& msg) = 0;
  virtual void onOmxObserverEmptyBufferDone(android::omx_message const& msg) = 0;
};

class OmxCodecObserver : public android::BnOMXObserver {
 public:
  OmxCodecObserver();

  // Stores the (non-owning) delegate and hands it a strong reference to this
  // observer, which keeps the observer alive for the delegate's lifetime.
  void setDelegate(OmxCodecObserverDelegate* delegate);

  void onMessage(android::omx_message const& msg) override;
  virtual void registerBuffers(android::sp<android::IMemoryHeap> const& heap);

  // Detaches the delegate; returns once no message is being delivered to it.
  // The delegate calls this before it is destroyed.
  void clearDelegate();

 private:
  std::mutex mDelegateLock;  // held while a message is delivered
  OmxCodecObserverDelegate* mDelegate;
};

#endif
