#ifndef PLATFORM_BINDER_ISERVICEMANAGER_H
#define PLATFORM_BINDER_ISERVICEMANAGER_H

// The service manager: services registered by name. In the stand-in the
// media server's "media.player" is registered as soon as the media library
// is loaded (unless a test switched that off).

#include <binder/IInterface.h>
#include <utils/Errors.h>
#include <utils/String16.h>
#include <utils/Vector.h>

namespace android {

class IServiceManager : public IInterface {
 public:
  DECLARE_META_INTERFACE(ServiceManager)

  // The service, or null when none is registered under that name. (The
  // platform's getService waits a few seconds for a late service; the
  // stand-in answers at once.)
  virtual sp<IBinder> getService(const String16& name) const = 0;
  virtual sp<IBinder> checkService(const String16& name) const = 0;
  virtual status_t addService(const String16& name, const sp<IBinder>& service) = 0;
  virtual Vector<String16> listServices() = 0;
};

sp<IServiceManager> defaultServiceManager();

}  // namespace android

#endif
