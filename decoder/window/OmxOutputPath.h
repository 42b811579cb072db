#ifndef DECODER_WINDOW_OMXOUTPUTPATH_H
#define DECODER_WINDOW_OMXOUTPUTPATH_H

// The native-window build's part of OmxInterface (libFrama16), its base:
// the client's window, the renderer that queues to it, the decoded-picture
// format, and the return of media buffers. The renderer build has its own
// OmxOutputPath.h; CMake puts one of the two on each library's include path.

#include <media/stagefright/MediaBuffer.h>
#include <media/stagefright/MetaData.h>
#include <system/window.h>

#include <mutex>

#include "AwesomeRenderer.h"

class OmxOutputPath : public android::MediaBufferObserver {
 public:
  // A media buffer comes back from the client or the renderer: its window
  // buffer goes on to the window and another one to the component
  // (OmxInterfaceWindow.cpp).
  void signalBufferReturned(android::MediaBuffer* buffer) override;

 protected:
  android::sp<AwesomeRenderer> mRenderer;  // current window renderer
  android::sp<android::MetaData> mOutputFormat;
  android::sp<ANativeWindow> mNativeWindow;
  std::recursive_mutex mBufferLock;  // serialises buffer returns
};

#endif
