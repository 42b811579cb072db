#ifndef PLATFORM_MEDIA_SRC_MEDIA_MEDIAPLAYERSERVICE_H
#define PLATFORM_MEDIA_SRC_MEDIA_MEDIAPLAYERSERVICE_H

// The stand-in media server process: the "media.player" service and the
// OMX service it hands out. The process can die and is then restarted at
// once, as init does on a handset: the next lookup finds a fresh server.

#include <utils/RefBase.h>

namespace android {

class OmxService;

// Registers the running server's service with the service manager (or
// takes it away); a restarted server keeps that choice.
void PublishMediaPlayerService(bool published);

// The OMX service of the running server.
sp<OmxService> CurrentOmxService();

// Kills the server of that generation (-1: whichever runs now; a server
// that is gone already is left alone): a fresh one is published first,
// then the old one's services die (see OmxService::die). Safe on any
// thread that holds none of the server's locks.
void KillMediaServer(int generation);
int MediaServerDeathCount();

}  // namespace android

#endif
