/*
 * Computes the byte size of a packed image with 4-byte pixels, and checks whether an Android
 * bitmap's rows have room for it.
 */
#include "PixelSpan.h"

#include <android/bitmap.h>
#include <stdint.h>

namespace subbitmap {

bool PixelSpan(jint width, jint height, size_t* bytes) {
  *bytes = 0;
  if (width < 0 || height < 0) return false;
  // Multiplied in 64 bits: 46341 x 46341 x 4 = 8,589,953,124 does not wrap here, where a 32-bit
  // product would.
  uint64_t span = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u;
  if (span > SIZE_MAX / 2) return false;
  *bytes = static_cast<size_t>(span);
  return true;
}

bool BitmapHolds(JNIEnv* env, jobject bitmap, size_t bytes) {
  if (bytes == 0) return true;
  AndroidBitmapInfo info;
  if (AndroidBitmap_getInfo(env, bitmap, &info) != ANDROID_BITMAP_RESULT_SUCCESS) return false;
  return static_cast<uint64_t>(info.height) * info.stride >= bytes;
}

}  // namespace subbitmap
