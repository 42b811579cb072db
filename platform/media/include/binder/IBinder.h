#ifndef PLATFORM_BINDER_IBINDER_H
#define PLATFORM_BINDER_IBINDER_H

// IBinder: a remotable object. In this stand-in every service lives in the
// calling process, so a binder is always local and interface_cast<> resolves
// it directly to the implementing object.

#include <utils/RefBase.h>
#include <utils/String16.h>

namespace android {

class IInterface;

class IBinder : public virtual RefBase {
 public:
  // The interface this binder implements when it is `descriptor`, else null.
  virtual IInterface* queryLocalInterface(const String16& descriptor) = 0;
  virtual const String16& getInterfaceDescriptor() const = 0;

 protected:
  virtual ~IBinder() {}
};

}  // namespace android

#endif
