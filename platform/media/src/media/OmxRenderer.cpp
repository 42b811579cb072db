/*
 * Makes renderers that draw a decoder node's output buffer onto a native window. Create checks the
 * colour format and sizes, then registers the renderer with the OMX service so the service's death
 * can send it an obituary; the destructor removes it again. render finds the buffer among the
 * service's live nodes and passes its memory, the creation-time layout and the buffer's last fill
 * time to ShowPictureOnWindow.
 */
#include "media/OmxRenderer.h"

#include <android/log.h>

#include "gui/TestWindowImpl.h"
#include "media/OmxNode.h"
#include "media/OmxService.h"

#define TAG "OMXRenderer"

namespace android {

sp<IOMXRenderer> OmxRenderer::Create(const sp<OmxService>& service,
                                     const sp<ANativeWindow>& window, const char* componentName,
                                     OMX_COLOR_FORMATTYPE colorFormat, size_t encodedWidth,
                                     size_t encodedHeight, size_t displayWidth,
                                     size_t displayHeight, int32_t rotationDegrees) {
  // The display size may not exceed the encoded size in either dimension. A 1280x720 display on a
  // 1280x736 encode passes; 1920x1080 on 1280x720 is refused.
  if (!IsSupportedPictureFormat((int)colorFormat) || encodedWidth == 0 || encodedHeight == 0 ||
      displayWidth == 0 || displayHeight == 0 || displayWidth > encodedWidth ||
      displayHeight > encodedHeight) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "no renderer for %s: colour 0x%x, encoded %zux%zu, display %zux%zu",
                        componentName ? componentName : "(null)", (unsigned)colorFormat,
                        encodedWidth, encodedHeight, displayWidth, displayHeight);
    return nullptr;
  }
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "renderer for %s: colour 0x%x, %zux%zu, shown %zux%zu, rotation %d",
                      componentName ? componentName : "(null)", (unsigned)colorFormat,
                      encodedWidth, encodedHeight, displayWidth, displayHeight, rotationDegrees);
  // rotationDegrees is only logged; the sizes are narrowed to int.
  sp<OmxRenderer> renderer = new OmxRenderer(service, window, colorFormat, (int)encodedWidth,
                                             (int)encodedHeight, (int)displayWidth,
                                             (int)displayHeight);
  service->addRenderer(renderer.get());
  return renderer;
}

OmxRenderer::OmxRenderer(const sp<OmxService>& service, const sp<ANativeWindow>& window,
                         OMX_COLOR_FORMATTYPE colorFormat, int encodedWidth, int encodedHeight,
                         int displayWidth, int displayHeight)
    : mService(service), mWindow(window), mColorFormat(colorFormat), mEncodedWidth(encodedWidth),
      mEncodedHeight(encodedHeight), mDisplayWidth(displayWidth), mDisplayHeight(displayHeight) {}

OmxRenderer::~OmxRenderer() { mService->removeRenderer(this); }

void OmxRenderer::render(IOMX::buffer_id buffer) {
  if (!isBinderAlive()) return;  // a call to a dead server does nothing
  const uint8_t* data = nullptr;
  size_t size = 0;
  int64_t timestampUs = 0;
  // The returned node keeps the buffer's owner alive while its memory is read below.
  std::shared_ptr<OmxNode> node = mService->bufferContents(buffer, &data, &size, &timestampUs);
  if (node == nullptr) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "render: unknown buffer %p", buffer);
    return;
  }
  PictureLayout layout;
  layout.format = (int)mColorFormat;
  // Rows are read at the encoded width and planes at the encoded height, and only the top-left
  // display rectangle is shown.
  layout.stride = mEncodedWidth;
  layout.sliceHeight = mEncodedHeight;
  layout.right = mDisplayWidth;
  layout.bottom = mDisplayHeight;
  ShowPictureOnWindow(mWindow.get(), data, size, layout, timestampUs, "renderer");
}

}  // namespace android
