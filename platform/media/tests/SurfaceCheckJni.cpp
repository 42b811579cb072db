// Native half of SurfaceCheck.java, built against the handset's JNI header
// like the decoders.

#include <jni.h>
#include <string.h>

#include <android/native_window_jni.h>
#include <binder/IServiceManager.h>
#include <media/IMediaPlayerService.h>
#include <ui/GraphicBuffer.h>

using namespace android;

// Native methods for the Java SurfaceCheck class. drawFrame queues one known 8x4 YCrCb semi-planar
// picture into the Surface's window. It returns -1 when the Surface has no window, -2 when
// geometry, dequeue or lock fails or the stride is not 16, and otherwise queueBuffer's result.
// makeRenderer asks the media player service's IOMX for a renderer on a Java Surface. tableCheck
// calls through the JNI and invocation tables to catch a header whose entries are out of order.
extern "C" JNIEXPORT jint JNICALL Java_SurfaceCheck_drawFrame(JNIEnv* env, jclass, jobject surface) {
  ANativeWindow* w = ANativeWindow_fromSurface(env, surface);
  if (!w) return -1;
  int result = -2;
  ANativeWindowBuffer* b = nullptr;
  if (native_window_set_buffers_geometry(w, 8, 4, HAL_PIXEL_FORMAT_YCrCb_420_SP) == 0 &&
      w->dequeueBuffer(w, &b) == 0) {
    sp<GraphicBuffer> gb = new GraphicBuffer(b, false);
    uint8_t* px = nullptr;
    // The offsets below assume rows exactly 16 bytes apart, so any other stride cancels the buffer
    // and leaves the result at -2.
    if (gb->lock(GRALLOC_USAGE_SW_WRITE_OFTEN, (void**)&px) == OK && gb->getStride() == 16) {
      for (int y = 0; y < 4; y++) {
        // The luma byte at (x, y) holds y*8+x; for example, (3, 2) holds 19, so a reader can tell
        // which pixel landed where.
        for (int x = 0; x < 8; x++) px[y * 16 + x] = (uint8_t)(y * 8 + x);
      }
      // The chroma plane starts at byte 64, after 4 luma rows of stride 16. Each of its 2 rows
      // holds 4 pairs with V first, as YCrCb order requires.
      for (int y = 0; y < 2; y++) {
        for (int x = 0; x < 4; x++) {
          px[64 + y * 16 + 2 * x] = (uint8_t)(100 + y * 4 + x);      // V
          px[64 + y * 16 + 2 * x + 1] = (uint8_t)(200 + y * 4 + x);  // U
        }
      }
      // The crop covers the whole 8x4 picture and leaves out padding columns 8 to 15 of each row.
      android_native_rect_t crop = {0, 0, 8, 4};
      native_window_set_crop(w, &crop);
      // The timestamp is in nanoseconds, here 5 ms.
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
  // -1 when the service is not registered; otherwise 1 or 0 for whether a renderer came back.
  if (service == nullptr) return -1;
  sp<IOMX> omx = service->getOMX();
  sp<IOMXRenderer> renderer = omx->createRendererFromJavaSurface(
      env, surface, "OMX.vndr.video.decoder.avc", OMX_COLOR_FormatYUV420SemiPlanar, 16, 16, 8, 4, 0);
  return renderer != nullptr ? 1 : 0;
}

// Calls across the whole JNI function table (from GetVersion, the first
// entry, to GetObjectRefType, the last) and the invocation table; a header
// whose table is out of order calls the wrong functions. 0 when all answer
// as they must, else the number of the first check that failed.
extern "C" JNIEXPORT jint JNICALL Java_SurfaceCheck_tableCheck(JNIEnv* env, jclass, jobject o) {
  if (env->GetVersion() < JNI_VERSION_1_6) return 1;
  if (env->GetObjectRefType(o) != JNILocalRefType) return 2;
  jobject global = env->NewGlobalRef(o);
  if (env->GetObjectRefType(global) != JNIGlobalRefType) return 3;
  env->DeleteGlobalRef(global);
  jweak weak = env->NewWeakGlobalRef(o);
  if (env->GetObjectRefType(weak) != JNIWeakGlobalRefType) return 4;
  env->DeleteWeakGlobalRef(weak);
  JavaVM* vm = nullptr;
  void* again = nullptr;
  // GetEnv on the same thread must hand back the very env this call received.
  if (env->GetJavaVM(&vm) != JNI_OK || vm->GetEnv(&again, JNI_VERSION_1_6) != JNI_OK ||
      again != env) {
    return 5;
  }
  jstring text = env->NewStringUTF("handset");
  // "handset" is 7 ASCII characters, so its modified UTF-8 length and its UTF-16 length are both
  // 7.
  if (env->GetStringUTFLength(text) != 7 || env->GetStringLength(text) != 7) return 6;
  jintArray ints = env->NewIntArray(3);
  const jint put[3] = {7, -8, 9};
  jint got[3] = {0, 0, 0};
  env->SetIntArrayRegion(ints, 0, 3, put);
  env->GetIntArrayRegion(ints, 0, 3, got);
  if (env->GetArrayLength(ints) != 3 || memcmp(put, got, sizeof(put)) != 0) return 7;
  // Static so that the memory behind the direct buffer stays valid after this call returns.
  static char bytes[16];
  jobject direct = env->NewDirectByteBuffer(bytes, sizeof(bytes));
  if (env->GetDirectBufferAddress(direct) != bytes ||
      env->GetDirectBufferCapacity(direct) != (jlong)sizeof(bytes)) {
    return 8;
  }
  jclass integer = env->FindClass("java/lang/Integer");
  jmethodID valueOf = env->GetStaticMethodID(integer, "valueOf", "(I)Ljava/lang/Integer;");
  // Boxing 41 through a static call and unboxing it through an instance call checks that both call
  // paths reach the right entries.
  jobject boxed = env->CallStaticObjectMethod(integer, valueOf, (jint)41);
  jmethodID intValue = env->GetMethodID(integer, "intValue", "()I");
  if (env->CallIntMethod(boxed, intValue) != 41 || !env->IsInstanceOf(boxed, integer)) return 9;
  // Any Java exception left pending by the calls above counts as a failure.
  if (env->ExceptionCheck()) return 10;
  return 0;
}
