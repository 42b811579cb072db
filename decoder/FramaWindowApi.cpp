// The flat setNativeWindow and the wrapper's output in the native-window
// build (libFrama16): frames are shown on the client's window.

#include <android/native_window_jni.h>

#include "FramaInterface.h"
#include "FramaLog.h"
#include "OmxInterfaceDecoder.h"
#include "OmxPublicInterface.h"

// Returns 1 in every case, including when the handle or surface is null or the surface yields no
// window.
int setNativeWindow(void* handle, JNIEnv* env, jobject, jobject surface) {
  if (handle == nullptr || surface == nullptr) return 1;
  ANativeWindow* window = ANativeWindow_fromSurface(env, surface);
  if (window != nullptr) {
    static_cast<OmxInterfaceDecoder*>(handle)->setNativeWindow(android::sp<ANativeWindow>(window));
    // The android::sp passed to setNativeWindow takes its own reference, so the one from
    // ANativeWindow_fromSurface is released here.
    ANativeWindow_release(window);
  }
  return 1;
}

int CFramaInterface::createRender(JNIEnv* env, jobject thiz, jobject surface, int width, int height) {
  (void)thiz;
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO, "Should not call createRender() because m_pOMXDecoder is NULL!");
    return -1;
  }
  const int w = RoundUp16(width);
  const int h = RoundUp16(height);
  // The window is attached before initForRender. Since setNativeWindow always gives 1,
  // createRender returns 1 on success.
  const int attached = setNativeWindow(m_pOMXDecoder, env, nullptr, surface);
  if (!initForRender(w, h)) return -1;
  return attached;
}

// The window set by createRender stays attached to the decoder.
int CFramaInterface::destroyRender() { return 1; }
