/*
 * Passes the media service's death notice on to the owning OmxInterface under a mutex, so that
 * detach() can cut the link only while no notice is being delivered.
 */
#include "OmxServiceDeath.h"

#include "OmxInterface.h"

OmxDeathRecipient::OmxDeathRecipient(OmxInterface* owner) : mOwner(owner) {}

void OmxDeathRecipient::binderDied(const android::wp<android::IBinder>&) {
  std::lock_guard<std::mutex> hold(mLock);
  if (mOwner != nullptr) mOwner->onServiceDied();
}

void OmxDeathRecipient::detach() {
  std::lock_guard<std::mutex> hold(mLock);
  mOwner = nullptr;
}
