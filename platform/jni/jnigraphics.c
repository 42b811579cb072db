// Stand-in for the NDK bitmap library over the test-side Java class
// android.graphics.Bitmap (platform/jni/java). The pixels live in the
// bitmap's direct ByteBuffer; lock and unlock keep a count the tests read,
// and a bitmap can be told to refuse its next locks.

#include <android/bitmap.h>
#include <stddef.h>

// Keeps these entry points exported even when the library is built with hidden default visibility.
#define EXPORT __attribute__((visibility("default")))

typedef struct {
  jfieldID width, height, stride, format, pixels, fail_lock, lock_count, lock_calls;
} BitmapFields;

// Looks up all eight fields again on every call. A null env or bitmap gives BAD_PARAMETER, a null
// class gives JNI_EXCEPTION, and any missing field clears a pending exception and gives
// BAD_PARAMETER.
static int LookUp(JNIEnv* env, jobject bitmap, BitmapFields* f) {
  if (env == NULL || bitmap == NULL) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  jclass cls = (*env)->GetObjectClass(env, bitmap);
  if (cls == NULL) return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  f->width = (*env)->GetFieldID(env, cls, "mWidth", "I");
  f->height = (*env)->GetFieldID(env, cls, "mHeight", "I");
  f->stride = (*env)->GetFieldID(env, cls, "mStride", "I");
  f->format = (*env)->GetFieldID(env, cls, "mFormat", "I");
  f->pixels = (*env)->GetFieldID(env, cls, "mPixels", "Ljava/nio/ByteBuffer;");
  f->fail_lock = (*env)->GetFieldID(env, cls, "mFailLock", "Z");
  f->lock_count = (*env)->GetFieldID(env, cls, "mLockCount", "I");
  f->lock_calls = (*env)->GetFieldID(env, cls, "mLockCalls", "I");
  if (!f->width || !f->height || !f->stride || !f->format || !f->pixels || !f->fail_lock ||
      !f->lock_count || !f->lock_calls) {
    if ((*env)->ExceptionCheck(env)) (*env)->ExceptionClear(env);
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

// A null info still validates the bitmap and returns SUCCESS without reading any field.
EXPORT int AndroidBitmap_getInfo(JNIEnv* env, jobject bitmap, AndroidBitmapInfo* info) {
  BitmapFields f;
  int r = LookUp(env, bitmap, &f);
  if (r != ANDROID_BITMAP_RESULT_SUCCESS) return r;
  if (info != NULL) {
    // A negative int wraps to a large unsigned value through these casts.
    info->width = (uint32_t)(*env)->GetIntField(env, bitmap, f.width);
    info->height = (uint32_t)(*env)->GetIntField(env, bitmap, f.height);
    info->stride = (uint32_t)(*env)->GetIntField(env, bitmap, f.stride);
    info->format = (*env)->GetIntField(env, bitmap, f.format);
    info->flags = 0;
  }
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

EXPORT int AndroidBitmap_lockPixels(JNIEnv* env, jobject bitmap, void** addr) {
  BitmapFields f;
  int r = LookUp(env, bitmap, &f);
  if (r != ANDROID_BITMAP_RESULT_SUCCESS) return r;
  // A refused lock is checked before the buffer, and it changes neither counter.
  if ((*env)->GetBooleanField(env, bitmap, f.fail_lock)) return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  jobject buffer = (*env)->GetObjectField(env, bitmap, f.pixels);
  // A null buffer or a buffer without an address fails the same way as a refusal.
  void* pixels = buffer ? (*env)->GetDirectBufferAddress(env, buffer) : NULL;
  if (pixels == NULL) return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  (*env)->SetIntField(env, bitmap, f.lock_count, (*env)->GetIntField(env, bitmap, f.lock_count) + 1);
  (*env)->SetIntField(env, bitmap, f.lock_calls, (*env)->GetIntField(env, bitmap, f.lock_calls) + 1);
  // A null addr still takes the lock and counts it.
  if (addr != NULL) *addr = pixels;
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

// Only lock_count is decremented; lock_calls keeps counting successful locks.
EXPORT int AndroidBitmap_unlockPixels(JNIEnv* env, jobject bitmap) {
  BitmapFields f;
  int r = LookUp(env, bitmap, &f);
  if (r != ANDROID_BITMAP_RESULT_SUCCESS) return r;
  int count = (*env)->GetIntField(env, bitmap, f.lock_count);
  // Unlocking when no lock is held is rejected, so the count never goes below zero.
  if (count <= 0) return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  (*env)->SetIntField(env, bitmap, f.lock_count, count - 1);
  return ANDROID_BITMAP_RESULT_SUCCESS;
}
