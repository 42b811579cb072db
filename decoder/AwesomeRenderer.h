#ifndef DECODER_AWESOMERENDERER_H
#define DECODER_AWESOMERENDERER_H

// Window renderers of the native-window build: AwesomeRenderer is the
// interface, AwesomeNativeWindowRenderer queues decoded graphic buffers to
// the client's ANativeWindow for display.

#include <media/stagefright/MediaBuffer.h>
#include <system/window.h>
#include <stdint.h>
#include <utils/RefBase.h>

class AwesomeRenderer : public android::RefBase {
 public:
  AwesomeRenderer() {}
  virtual void render(android::MediaBuffer* buffer) = 0;

 protected:
  ~AwesomeRenderer() override {}
};

class AwesomeNativeWindowRenderer : public AwesomeRenderer {
 public:
  explicit AwesomeNativeWindowRenderer(const android::sp<ANativeWindow>& window);

  // Sets the presentation time and queues the buffer's graphic buffer; the
  // buffer is marked rendered only when the window took it.
  void render(android::MediaBuffer* buffer) override;
  // 90, 180 and 270 degrees set the window transform; others change nothing.
  void applyRotation(int degrees);
  // The window's nanoseconds for a time in microseconds, held at the 64-bit
  // limits for times beyond +-292 thousand years (never overflowing).
  static int64_t TimeUsToNs(int64_t timeUs);

 protected:
  ~AwesomeNativeWindowRenderer() override;

 private:
  android::sp<ANativeWindow> mNativeWindow;
};

#endif
