#ifndef PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H
#define PLATFORM_ANDROID_NATIVE_WINDOW_JNI_H

#include <jni.h>

#include <android/native_window.h>

#ifdef __cplusplus
extern "C" {
#endif

// The window behind a Java android.view.Surface, with one reference taken
// for the caller (drop it with ANativeWindow_release); null when the surface
// has no window.
ANativeWindow* ANativeWindow_fromSurface(JNIEnv* env, jobject surface);

#ifdef __cplusplus
}
#endif

#endif
