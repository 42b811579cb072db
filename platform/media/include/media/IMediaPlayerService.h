#ifndef PLATFORM_MEDIA_IMEDIAPLAYERSERVICE_H
#define PLATFORM_MEDIA_IMEDIAPLAYERSERVICE_H

// IMediaPlayerService: the "media.player" service; here only the way to the
// OMX service.

#include <binder/IInterface.h>
#include <media/IOMX.h>

namespace android {

class IMediaPlayerService : public IInterface {
 public:
  DECLARE_META_INTERFACE(MediaPlayerService)

  virtual sp<IOMX> getOMX() = 0;
};

class BnMediaPlayerService : public BnInterface<IMediaPlayerService> {};

}  // namespace android

#endif
