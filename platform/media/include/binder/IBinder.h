#ifndef PLATFORM_BINDER_IBINDER_H
#define PLATFORM_BINDER_IBINDER_H

// IBinder: a remotable object. In this stand-in every service lives in the
// calling process, so a binder is always local and interface_cast<> resolves
// it directly to the implementing object. A service's binder can still die
// with the (emulated) process behind it: death recipients linked to it are
// then told once.

#include <stdint.h>

#include <utils/Errors.h>
#include <utils/RefBase.h>
#include <utils/String16.h>

namespace android {

class IInterface;

class IBinder : public virtual RefBase {
 public:
  // Told when the process behind a binder it was linked to dies. binderDied
  // runs once per link, on a thread of the binder library, never on a
  // thread that is inside a call to the dead service.
  class DeathRecipient : public virtual RefBase {
   public:
    virtual void binderDied(const wp<IBinder>& who) = 0;
  };

  // The interface this binder implements when it is `descriptor`, else null.
  virtual IInterface* queryLocalInterface(const String16& descriptor) = 0;
  virtual const String16& getInterfaceDescriptor() const = 0;

  // OK, or DEAD_OBJECT when the binder has died already (nothing is linked
  // and the recipient is not told). The link holds a strong reference to
  // the recipient until it is unlinked or told.
  virtual status_t linkToDeath(const sp<DeathRecipient>& recipient, void* cookie = nullptr,
                               uint32_t flags = 0) = 0;
  // OK; NAME_NOT_FOUND when no such link exists; DEAD_OBJECT once the
  // binder has died (a notice may then be under way).
  virtual status_t unlinkToDeath(const wp<DeathRecipient>& recipient, void* cookie = nullptr,
                                 uint32_t flags = 0, wp<DeathRecipient>* outRecipient = nullptr) = 0;
  virtual bool isBinderAlive() const = 0;
  // OK while alive, DEAD_OBJECT after.
  virtual status_t pingBinder() = 0;

 protected:
  virtual ~IBinder() {}
};

}  // namespace android

#endif
