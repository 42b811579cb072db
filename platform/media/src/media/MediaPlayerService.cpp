#include "media/MediaPlayerService.h"

#include <android/log.h>
#include <binder/IServiceManager.h>
#include <media/IMediaPlayerService.h>

#include <mutex>

#include "binder/ServiceRegistry.h"
#include "media/FaultState.h"
#include "media/OmxService.h"

namespace android {

IMPLEMENT_META_INTERFACE(MediaPlayerService, "android.media.IMediaPlayerService")

namespace {

const char kServiceName[] = "media.player";

class MediaPlayerService : public BnMediaPlayerService {
 public:
  explicit MediaPlayerService(const sp<OmxService>& omx) : mOmx(omx) {}

  sp<IOMX> getOMX() override {
    if (!isBinderAlive()) return nullptr;  // the call fails: the server is gone
    if (Faults().noOmx) {
      __android_log_print(ANDROID_LOG_WARN, "MediaPlayerService", "getOMX: no OMX (fault)");
      return nullptr;
    }
    return mOmx;
  }

 private:
  const sp<OmxService> mOmx;
};

// The running server. Never destroyed: at process exit a node left
// allocated must not join threads that may be waiting in its client's code.
struct ServerProcess {
  std::mutex lock;
  int generation = 0;
  int deaths = 0;
  bool published = false;
  sp<MediaPlayerService> player;
  sp<OmxService> omx;
};

ServerProcess& Server() {
  static ServerProcess* server = new ServerProcess();
  return *server;
}

// Starts a server process (lock held).
void StartLocked(ServerProcess& s) {
  s.generation++;
  s.omx = new OmxService(s.generation);
  s.player = new MediaPlayerService(s.omx);
}

ServerProcess& Running() {
  ServerProcess& s = Server();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.player == nullptr) StartLocked(s);
  return s;
}

// The media server is up as soon as this library is loaded.
struct Publisher {
  Publisher() { PublishMediaPlayerService(true); }
} g_publisher;

}  // namespace

void PublishMediaPlayerService(bool published) {
  ServerProcess& s = Running();
  sp<MediaPlayerService> player;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.published = published;
    player = s.player;
  }
  if (published) {
    if (defaultServiceManager()->checkService(String16(kServiceName)) != player.get()) {
      defaultServiceManager()->addService(String16(kServiceName), player);
    }
  } else {
    RemoveService(String16(kServiceName));
  }
}

sp<OmxService> CurrentOmxService() {
  ServerProcess& s = Running();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.omx;
}

void KillMediaServer(int generation) {
  ServerProcess& s = Running();
  sp<MediaPlayerService> oldPlayer, newPlayer;
  sp<OmxService> oldOmx;
  bool published;
  {
    std::lock_guard<std::mutex> hold(s.lock);
    if (generation >= 0 && generation != s.generation) return;
    oldPlayer = s.player;
    oldOmx = s.omx;
    StartLocked(s);
    s.deaths++;
    newPlayer = s.player;
    published = s.published;
  }
  __android_log_print(ANDROID_LOG_WARN, "MediaPlayerService",
                      "media server died; restarted as generation %d", oldOmx->generation() + 1);
  // The fresh server is in place before the old one's clients hear of the
  // death, so a client that starts again at once finds it.
  if (published) defaultServiceManager()->addService(String16(kServiceName), newPlayer);
  oldOmx->die();
  oldPlayer->sendObituary();
}

int MediaServerDeathCount() {
  ServerProcess& s = Server();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.deaths;
}

}  // namespace android
