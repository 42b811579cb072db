// The flat setNativeWindow and the wrapper's output in the native-window
// build (libFrama16): frames are shown on the client's window.

#include <android/log.h>
#include <android/native_window_jni.h>

#include "FramaInterface.h"
#include "OmxInterfaceDecoder.h"
#include "OmxPublicInterface.h"

namespace {

#define FRAMA_ALOG(prio, ...) __android_log_print(prio, "Frama", __VA_ARGS__)

}  // namespace

int setNativeWindow(void* handle, JNIEnv* env, jobject, jobject surface) {
  if (handle == nullptr || surface == nullptr) return 1;
  ANativeWindow* window = ANativeWindow_fromSurface(env, surface);
  if (window != nullptr) {
    static_cast<OmxInterfaceDecoder*>(handle)->setNativeWindow(android::sp<ANativeWindow>(window));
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
  const int attached = setNativeWindow(m_pOMXDecoder, env, nullptr, surface);
  int rc = omx_interface_init(m_pOMXDecoder, w, h);
  if (rc != 0) {
    FRAMA_ALOG(ANDROID_LOG_ERROR, "omx_interface_init() failed, errcode:%d, WxH:%dx%d", rc, w, h);
    dropDecoder();
    return -1;
  }
  return attached;
}

int CFramaInterface::destroyRender() { return 1; }
