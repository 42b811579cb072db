#ifndef PLATFORM_ANDROID_NATIVE_WINDOW_H
#define PLATFORM_ANDROID_NATIVE_WINDOW_H

// The NDK's view of a native window: reference counting and size.

#include <system/window.h>

#ifdef __cplusplus
extern "C" {
#endif

void ANativeWindow_acquire(ANativeWindow* window);
void ANativeWindow_release(ANativeWindow* window);
int32_t ANativeWindow_getWidth(ANativeWindow* window);
int32_t ANativeWindow_getHeight(ANativeWindow* window);
int32_t ANativeWindow_getFormat(ANativeWindow* window);

#ifdef __cplusplus
}
#endif

#endif
