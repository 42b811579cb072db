#ifndef PLATFORM_BINDER_BINDER_H
#define PLATFORM_BINDER_BINDER_H

// BBinder: the local (service) side of a binder.

#include <binder/IBinder.h>

namespace android {

class BBinder : public IBinder {
 public:
  IInterface* queryLocalInterface(const String16&) override { return nullptr; }
  const String16& getInterfaceDescriptor() const override;

 protected:
  virtual ~BBinder() {}
};

}  // namespace android

#endif
