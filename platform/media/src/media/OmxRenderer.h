#ifndef PLATFORM_MEDIA_SRC_MEDIA_OMXRENDERER_H
#define PLATFORM_MEDIA_SRC_MEDIA_OMXRENDERER_H

// IOMXRenderer of the stand-in: shows an output buffer of a decoder node on
// a window, reading it as encodedWidth x encodedHeight (stride and slice
// height) in the colour format given at creation and showing the top-left
// displayWidth x displayHeight. Its binder dies with the service that made
// it: render() then shows nothing.

#include <media/IOMX.h>
#include <system/window.h>

namespace android {

class OmxService;

class OmxRenderer : public BnOMXRenderer {
 public:
  // Null when the colour format cannot be shown or a size is zero.
  static sp<IOMXRenderer> Create(const sp<OmxService>& service, const sp<ANativeWindow>& window, const char* componentName,
                                 OMX_COLOR_FORMATTYPE colorFormat, size_t encodedWidth,
                                 size_t encodedHeight, size_t displayWidth, size_t displayHeight,
                                 int32_t rotationDegrees);

  void render(IOMX::buffer_id buffer) override;

 private:
  OmxRenderer(const sp<OmxService>& service, const sp<ANativeWindow>& window,
              OMX_COLOR_FORMATTYPE colorFormat, int encodedWidth, int encodedHeight,
              int displayWidth, int displayHeight);
  ~OmxRenderer() override;

  const sp<OmxService> mService;
  sp<ANativeWindow> mWindow;
  OMX_COLOR_FORMATTYPE mColorFormat;
  int mEncodedWidth, mEncodedHeight, mDisplayWidth, mDisplayHeight;
};

}  // namespace android

#endif
