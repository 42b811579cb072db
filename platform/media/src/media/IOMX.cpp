/*
 * Registers the descriptor strings of the three OMX binder interfaces and lets a Java Surface be
 * used as a renderer target: the surface is turned into a native window and handed to the
 * service's createRenderer.
 */
#include <media/IOMX.h>

#include "gui/TestWindowImpl.h"

namespace android {

IMPLEMENT_META_INTERFACE(OMX, "android.hardware.IOMX")
IMPLEMENT_META_INTERFACE(OMXObserver, "android.hardware.IOMXObserver")
IMPLEMENT_META_INTERFACE(OMXRenderer, "android.hardware.IOMXRenderer")

sp<IOMXRenderer> IOMX::createRendererFromJavaSurface(
    JNIEnv* env, jobject javaSurface, const char* componentName, OMX_COLOR_FORMATTYPE colorFormat,
    size_t encodedWidth, size_t encodedHeight, size_t displayWidth, size_t displayHeight,
    int32_t rotationDegrees) {
  sp<ANativeWindow> window = WindowFromJavaSurface(env, javaSurface);
  // A surface with no native window yields no renderer, and the service is never called.
  if (window == nullptr) return nullptr;
  return createRenderer(window, componentName, colorFormat, encodedWidth, encodedHeight,
                        displayWidth, displayHeight, rotationDegrees);
}

}  // namespace android
