#ifndef PLATFORM_MEDIA_SRC_MEDIA_MEDIAPLAYERSERVICE_H
#define PLATFORM_MEDIA_SRC_MEDIA_MEDIAPLAYERSERVICE_H

// The "media.player" service of the stand-in media server.

namespace android {

// Registers the service with the service manager (or takes it away).
void PublishMediaPlayerService(bool published);

}  // namespace android

#endif
