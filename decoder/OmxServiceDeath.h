#ifndef DECODER_OMXSERVICEDEATH_H
#define DECODER_OMXSERVICEDEATH_H

// Hears of the media service's death for one OmxInterface. The interface
// links it to the IOMX binder when it acquires the service, and unlinks and
// detaches it before it lets the service go; a notice arriving after that
// is dropped.

#include <binder/IBinder.h>

#include <mutex>

class OmxInterface;

class OmxDeathRecipient : public android::IBinder::DeathRecipient {
 public:
  explicit OmxDeathRecipient(OmxInterface* owner);

  // On the binder library's thread: tells the owner (OmxInterface::onServiceDied).
  void binderDied(const android::wp<android::IBinder>& who) override;
  // Returns once no notice is being delivered to the owner; none after.
  void detach();

 private:
  std::mutex mLock;  // held while a notice is delivered
  OmxInterface* mOwner;
};

#endif
