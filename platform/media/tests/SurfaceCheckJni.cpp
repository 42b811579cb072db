// Native half of SurfaceCheck.java.

#include <jni.h>
#include <string.h>

#include <android/native_window_jni.h>
#include <binder/IServiceManager.h>
#include <media/IMediaPlayerService.h>
#include <ui/GraphicBuffer.h>

using namespace android;

extern "C" JNIEXPORT jint JNICALL Java_SurfaceCheck_drawFrame(JNIEnv* env, jclass, jobject surface) {
  ANativeWindow* w = ANativeWindow_fromSurface(env, surface);
  if (!w) return -1;
  int result = -2;
  ANativeWindowBuffer* b = nullptr;
  if (native_window_set_buffers_geometry(w, 8, 4, HAL_PIXEL_FORMAT_YCrCb_420_SP) == 0 &&
      w->dequeueBuffer(w, &b) == 0) {
    sp<GraphicBuffer> gb = new GraphicBuffer(b, false);
    uint8_t* px = nullptr;
    if (gb->lock(GRALLOC_USAGE_SW_WRITE_OFTEN, (void**)&px) == OK && gb->getStride() == 16) {
      for (int y = 0; y < 4; y++) {
        for (int x = 0; x < 8; x++) px[y * 16 + x] = (uint8_t)(y * 8 + x);
      }
      for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
          px[64 + y * 16 + 2 * x] = (uint8_t)(100 + y * 4 + x);      // V
          px[64 + y * 16 + 2 * x + 1] = (uint8_t)(200 + y * 4 + x);  // U
        }
      }
      android_native_rect_t crop = {0, 0, 8, 4};
      native_window_set_crop(w, &crop);
      native_window_set_buffers_timestamp(w, 5000000);
      result = w->queueBuffer(w, gb.get());
    } else {
      w->cancelBuffer(w, b);
    }
  }
  ANativeWindow_release(w);
  return result;
}

extern "C" JNIEXPORT jint JNICALL Java_SurfaceCheck_makeRenderer(JNIEnv* env, jclass, jobject surface) {
  sp<IMediaPlayerService> service = interface_cast<IMediaPlayerService>(
      defaultServiceManager()->getService(String16("media.player")));
  if (service == nullptr) return -1;
  sp<IOMX> omx = service->getOMX();
  sp<IOMXRenderer> renderer = omx->createRendererFromJavaSurface(
      env, surface, "OMX.vndr.video.decoder.avc", OMX_COLOR_FormatYUV420SemiPlanar, 16, 16, 8, 4, 0);
  return renderer != nullptr ? 1 : 0;
}
