/*
 * Ties a service interface to its binder. BnInterface makes one object both the interface and its
 * BBinder, and it answers queryLocalInterface only for its own descriptor. The asInterface that
 * IMPLEMENT_META_INTERFACE generates goes back from a binder to the interface through that query,
 * so interface_cast returns null for a null binder or for one that implements another descriptor.
 * asBinder goes the other way through onAsBinder.
 */
#ifndef PLATFORM_BINDER_IINTERFACE_H
#define PLATFORM_BINDER_IINTERFACE_H

// IInterface, BnInterface and interface_cast<>: how a service interface and
// its binder are tied together.

#include <binder/Binder.h>
#include <binder/IBinder.h>
#include <utils/RefBase.h>

namespace android {

class IInterface : public virtual RefBase {
 public:
  // A null interface gives a null binder.
  static sp<IBinder> asBinder(const sp<IInterface>& iface) {
    return iface == nullptr ? sp<IBinder>() : sp<IBinder>(iface->onAsBinder());
  }

 protected:
  virtual ~IInterface() {}
  virtual IBinder* onAsBinder() = 0;
};

template <typename INTERFACE>
inline sp<INTERFACE> interface_cast(const sp<IBinder>& obj) {
  return INTERFACE::asInterface(obj);
}

// The local implementation side of interface INTERFACE.
template <typename INTERFACE>
class BnInterface : public INTERFACE, public BBinder {
 public:
  IInterface* queryLocalInterface(const String16& d) override {
    // Casting to INTERFACE first adjusts the pointer to that base before it converts to
    // IInterface.
    return d == INTERFACE::descriptor ? static_cast<INTERFACE*>(this) : nullptr;
  }
  const String16& getInterfaceDescriptor() const override { return INTERFACE::descriptor; }

 protected:
  IBinder* onAsBinder() override { return this; }
};

// Goes inside the interface's class body. IMPLEMENT_META_INTERFACE must define these members once,
// with NAME as the descriptor.
#define DECLARE_META_INTERFACE(INTERFACE)                                  \
  static const ::android::String16 descriptor;                             \
  static ::android::sp<I##INTERFACE> asInterface(const ::android::sp<::android::IBinder>& obj); \
  I##INTERFACE();                                                          \
  virtual ~I##INTERFACE();

#define IMPLEMENT_META_INTERFACE(INTERFACE, NAME)                          \
  const ::android::String16 I##INTERFACE::descriptor(NAME);                \
  ::android::sp<I##INTERFACE> I##INTERFACE::asInterface(const ::android::sp<::android::IBinder>& obj) { \
    ::android::sp<I##INTERFACE> intr;                                      \
    if (obj != nullptr) {                                                  \
      intr = static_cast<I##INTERFACE*>(obj->queryLocalInterface(I##INTERFACE::descriptor)); \
    }                                                                      \
    return intr;                                                           \
  }                                                                        \
  I##INTERFACE::I##INTERFACE() {}                                          \
  I##INTERFACE::~I##INTERFACE() {}

}  // namespace android

#endif
