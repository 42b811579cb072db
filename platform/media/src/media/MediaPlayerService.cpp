#include "media/MediaPlayerService.h"

#include <android/log.h>
#include <binder/IServiceManager.h>
#include <media/IMediaPlayerService.h>

#include "binder/ServiceRegistry.h"
#include "media/FaultState.h"
#include "media/OmxService.h"

namespace android {

IMPLEMENT_META_INTERFACE(MediaPlayerService, "android.media.IMediaPlayerService")

namespace {

const char kServiceName[] = "media.player";

class MediaPlayerService : public BnMediaPlayerService {
 public:
  sp<IOMX> getOMX() override {
    if (Faults().noOmx) {
      __android_log_print(ANDROID_LOG_WARN, "MediaPlayerService", "getOMX: no OMX (fault)");
      return nullptr;
    }
    return OmxService::instance();
  }
};

// The media server is up as soon as this library is loaded.
struct Publisher {
  Publisher() { PublishMediaPlayerService(true); }
} g_publisher;

}  // namespace

void PublishMediaPlayerService(bool published) {
  if (published) {
    if (defaultServiceManager()->checkService(String16(kServiceName)) == nullptr) {
      defaultServiceManager()->addService(String16(kServiceName), new MediaPlayerService());
    }
  } else {
    RemoveService(String16(kServiceName));
  }
}

}  // namespace android
