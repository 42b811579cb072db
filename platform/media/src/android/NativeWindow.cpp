// The NDK window functions of libandroid, over the stand-in compositor.

#include <android/native_window_jni.h>

#include <android/log.h>

#include "gui/TestWindowImpl.h"

using android::sp;

extern "C" {

void ANativeWindow_acquire(ANativeWindow* window) {
  if (window) window->common.incRef(&window->common);
}

void ANativeWindow_release(ANativeWindow* window) {
  if (window) window->common.decRef(&window->common);
}

int32_t ANativeWindow_getWidth(ANativeWindow* window) {
  int value = -1;
  return window && window->query(window, NATIVE_WINDOW_WIDTH, &value) == 0 ? value : -1;
}

int32_t ANativeWindow_getHeight(ANativeWindow* window) {
  int value = -1;
  return window && window->query(window, NATIVE_WINDOW_HEIGHT, &value) == 0 ? value : -1;
}

int32_t ANativeWindow_getFormat(ANativeWindow* window) {
  int value = -1;
  return window && window->query(window, NATIVE_WINDOW_FORMAT, &value) == 0 ? value : -1;
}

// A surface is either a test token (media_testing::SurfaceToken) or a Java
// android.view.Surface whose long field mNativeObject holds its window.
ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env, jobject surface) {
  sp<ANativeWindow> window = android::WindowFromJavaSurface(env, surface);
  if (window == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, "NativeWindow", "ANativeWindow_fromSurface: no window");
    return nullptr;
  }
  ANativeWindow_acquire(window.get());
  return window.get();
}

}  // extern "C"
