#ifndef PLATFORM_MEDIA_SRC_GUI_TESTWINDOWIMPL_H
#define PLATFORM_MEDIA_SRC_GUI_TESTWINDOWIMPL_H

// Inside view of the stand-in compositor's windows, for the other stand-in
// libraries (the OMX renderer draws onto them; the Java surface makes them).

#include <media_testing/TestWindow.h>
#include <system/window.h>
#include <utils/StrongPointer.h>

#include "gui/FrameHash.h"

namespace android {

// Shows a picture on `window` without going through a window buffer (what an
// overlay renderer does). false when `window` is not a stand-in window or the
// picture cannot be read.
bool ShowPictureOnWindow(ANativeWindow* window, const uint8_t* base, size_t size,
                         const PictureLayout& layout, int64_t timestampUs, const char* via);
// Whether `window` is a live stand-in window.
bool IsTestWindow(ANativeWindow* window);

// A new window with the options set by SetDefaultWindowOptions(), named and
// sized as given (0: keep the default).
sp<ANativeWindow> CreateDefaultTestWindow(const char* name, int width, int height);

// Window behind a surface token of media_testing::SurfaceToken(), or null.
sp<ANativeWindow> WindowFromSurfaceToken(const void* token);
// Window behind a surface: a token, or a Java android.view.Surface whose long
// field mNativeObject holds a stand-in window. Null otherwise.
sp<ANativeWindow> WindowFromJavaSurface(JNIEnv* env, jobject surface);
// Drops the tokens of a window that goes away.
void ForgetSurfaceTokens(ANativeWindow* window);

}  // namespace android

#endif
