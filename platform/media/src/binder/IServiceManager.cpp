/*
 * Keeps one process-wide service manager that maps names to binders under a mutex. getService does
 * not wait: it answers like checkService, with null for an unknown name. addService replaces any
 * binder already under the name, and RemoveService drops the entry so later lookups find nothing.
 */
#include <binder/IServiceManager.h>

#include <android/log.h>
#include <utils/threads.h>

#include <map>

#include "binder/ServiceRegistry.h"

namespace android {

IMPLEMENT_META_INTERFACE(ServiceManager, "android.os.IServiceManager")

namespace {

// Names to binders. Registration hooks let a library provide a service on
// first lookup (the media server stand-in registers "media.player" so).
class ServiceManager : public BnInterface<IServiceManager> {
 public:
  sp<IBinder> getService(const String16& name) const override { return checkService(name); }

  sp<IBinder> checkService(const String16& name) const override {
    Mutex::Autolock lock(mLock);
    auto it = mServices.find(name);
    return it == mServices.end() ? sp<IBinder>() : it->second;
  }

  // A null binder is refused before the lock, leaving any existing entry untouched.
  status_t addService(const String16& name, const sp<IBinder>& service) override {
    if (service == nullptr) return BAD_VALUE;
    Mutex::Autolock lock(mLock);
    mServices[name] = service;
    __android_log_print(ANDROID_LOG_DEBUG, "ServiceManager", "added service %s", name.utf8());
    return OK;
  }

  void removeService(const String16& name) {
    Mutex::Autolock lock(mLock);
    mServices.erase(name);
  }

  // Names come out in std::map order of the String16 keys.
  Vector<String16> listServices() override {
    Mutex::Autolock lock(mLock);
    Vector<String16> names;
    for (auto& kv : mServices) names.add(kv.first);
    return names;
  }

 private:
  mutable Mutex mLock;
  std::map<String16, sp<IBinder>> mServices;
};

ServiceManager* Manager() {
  // Held by a static sp, so the one manager lives for the whole process and every call reaches the
  // same map.
  static sp<ServiceManager> gManager = new ServiceManager();
  return gManager.get();
}

}  // namespace

sp<IServiceManager> defaultServiceManager() { return Manager(); }

void RemoveService(const String16& name) {
  Manager()->removeService(name);
  __android_log_print(ANDROID_LOG_DEBUG, "ServiceManager", "removed service %s", name.utf8());
}

}  // namespace android
