#ifndef PLATFORM_BINDER_BINDER_H
#define PLATFORM_BINDER_BINDER_H

// BBinder: the local (service) side of a binder, with the death
// notifications of its clients.

#include <binder/IBinder.h>

namespace android {

class BBinder : public IBinder {
 public:
  BBinder();

  IInterface* queryLocalInterface(const String16&) override { return nullptr; }
  const String16& getInterfaceDescriptor() const override;

  status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                       uint32_t flags = 0) override;
  status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                         uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) override;
  bool isBinderAlive() const override;
  status_t pingBinder() override;

  // Stand-in only: the process behind this binder died. From now on it is
  // dead; every recipient still linked is told once, on the binder
  // library's obituary thread (this call does not wait for that). false
  // when it had died before.
  bool sendObituary();

 protected:
  ~BBinder() override;

 private:
  struct Obituaries;
  Obituaries* const mObituaries;
};

}  // namespace android

#endif
