// Native side of the test-side Java class android.view.Surface: each Surface
// owns one stand-in window (a strong reference kept in mNativeObject).

#include <jni.h>

#include <android/native_window.h>
#include <media_testing/TestWindow.h>

#include "gui/TestWindowImpl.h"

namespace {

// Accepts a handle only while it names a live test window, so a zero, stale or foreign value from
// Java yields null, and the callers below turn that into a no-op, a zero count or a null string.
ANativeWindow* WindowOf(jlong ptr) {
  auto* w = reinterpret_cast<ANativeWindow*>((intptr_t)ptr);
  return w && android::IsTestWindow(w) ? w : nullptr;
}

}  // namespace

extern "C" {

// The extra reference taken here outlives the local sp and is the one mNativeObject keeps;
// nativeRelease drops it. A null name or a non-positive size keeps the process default for that
// option.
JNIEXPORT jlong JNICALL Java_android_view_Surface_nativeCreate(JNIEnv* env, jclass, jstring name,
                                                               jint width, jint height) {
  const char* cname = name ? env->GetStringUTFChars(name, nullptr) : nullptr;
  android::sp<ANativeWindow> window = android::CreateDefaultTestWindow(cname, width, height);
  if (cname) env->ReleaseStringUTFChars(name, cname);
  ANativeWindow_acquire(window.get());
  return (jlong)(intptr_t)window.get();
}

JNIEXPORT void JNICALL Java_android_view_Surface_nativeRelease(JNIEnv*, jclass, jlong ptr) {
  ANativeWindow_release(WindowOf(ptr));
}

JNIEXPORT jint JNICALL Java_android_view_Surface_nativeShownFrameCount(JNIEnv*, jclass,
                                                                       jlong ptr) {
  ANativeWindow* w = WindowOf(ptr);
  return w ? (jint)media_testing::ShownFrames(w).size() : 0;
}

JNIEXPORT jstring JNICALL Java_android_view_Surface_nativeShownFrameMd5(JNIEnv* env, jclass,
                                                                        jlong ptr, jint index) {
  ANativeWindow* w = WindowOf(ptr);
  if (!w) return nullptr;
  std::vector<media_testing::ShownFrame> frames = media_testing::ShownFrames(w);
  // An out-of-range index, e.g. 3 when three frames were shown, returns a null Java string.
  if (index < 0 || (size_t)index >= frames.size()) return nullptr;
  return env->NewStringUTF(frames[(size_t)index].md5.c_str());
}

}  // extern "C"
