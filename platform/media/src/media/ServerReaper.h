#ifndef PLATFORM_MEDIA_SRC_MEDIA_SERVERREAPER_H
#define PLATFORM_MEDIA_SRC_MEDIA_SERVERREAPER_H

// What init does for the stand-in media server, on a thread of its own:
// killing the server when a component asks for it (a component's thread
// cannot take down the server it runs in) and cleaning up after a dead
// server (its nodes' threads are joined here, never on a client's thread).

#include <functional>

namespace android {

// Runs `work` on the reaper thread, after everything queued before it.
void ReapLater(std::function<void()> work);
// Returns once everything queued so far has run.
void WaitUntilReaped();

}  // namespace android

#endif
