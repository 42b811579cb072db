// Subtitle bitmap bridge: copies subtitle pixels into an Android bitmap,
// either from another bitmap or from the shared pixel buffer file that the
// subtitle renderer writes. Stateless; any Java thread may call in.
//
// Pixels are packed 32-bit values (width * height * 4 bytes, no row padding)
// and are copied as they are.

#include <android/bitmap.h>
#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <jni.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileRead.h"
#include "PixelSpan.h"

namespace {

const char kTag[] = "subtitleBitmap";
const char kBufferFile[] = "/sdcard/IdxSubBitmapBuffer.tmp";

#define LOGE(...) __android_log_print(ANDROID_LOG_ERROR, kTag, __VA_ARGS__)

// Addresses are logged as 32-bit values, as on the handset.
unsigned int Addr32(const void* p) { return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBm(
    JNIEnv* env, jobject /*thiz*/, jobject source, jint width, jint height, jobject destination) {
  size_t bytes = 0;
  if (!subbitmap::PixelSpan(width, height, &bytes)) return;
  // A bitmap smaller than the span would be read or written past its end.
  if (!subbitmap::BitmapHolds(env, source, bytes) || !subbitmap::BitmapHolds(env, destination, bytes)) return;

  void* src = nullptr;
  void* dst = nullptr;
  if (AndroidBitmap_lockPixels(env, source, &src) != ANDROID_BITMAP_RESULT_SUCCESS) return;
  if (AndroidBitmap_lockPixels(env, destination, &dst) != ANDROID_BITMAP_RESULT_SUCCESS) {
    AndroidBitmap_unlockPixels(env, source);
    return;
  }
  if (bytes > 0) memcpy(dst, src, bytes);
  AndroidBitmap_unlockPixels(env, source);
  AndroidBitmap_unlockPixels(env, destination);
}

extern "C" JNIEXPORT void JNICALL Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(
    JNIEnv* env, jobject /*thiz*/, jint source, jint width, jint height, jobject destination) {
  LOGE("jni_nativeGetBmFromAddr audioAndSubtitle source : %#x,w=%d,h =%d", static_cast<unsigned int>(source),
       width, height);

  int fd = open(kBufferFile, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    LOGE("jni_nativeGetBmFromAddr, audioAndSubtitle open fd01 failed, errno=%d", errno);
    return;
  }
  LOGE("jni_nativeGetBmFromAddr, audioAndSubtitle open fd01 succeeded, fd01=0x%x", fd);

  // Negative or overflowing sizes map nothing (and fail like a zero size);
  // a file shorter than the span would fault on the copy, so it is refused
  // as a mapping failure too.
  size_t bytes = 0;
  subbitmap::PixelSpan(width, height, &bytes);
  void* map = MAP_FAILED;
  struct stat st;
  if (bytes > 0 && fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) < bytes) {
    errno = EINVAL;
  } else {
    map = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  }
  if (map == MAP_FAILED) {
    int err = errno;
    LOGE("jni_nativeGetBmFromAddr, audioAndSubtitle mmap failed, errno=%d:%s", err, strerror(err));
    close(fd);
    return;
  }
  LOGE("jni_nativeGetBmFromAddr, audioAndSubtitle mmap fd01 succeeded, fd01=0x%x", fd);
  LOGE("jni_nativeGetBmFromAddr audioAndSubtitle source02 : %#x", Addr32(map));

  void* pixels = nullptr;
  bool locked = subbitmap::BitmapHolds(env, destination, bytes) &&
                AndroidBitmap_lockPixels(env, destination, &pixels) == ANDROID_BITMAP_RESULT_SUCCESS;
  LOGE("qlm audioAndSubtitle rgb_in : %#x", Addr32(map));
  LOGE("qlm audioAndSubtitle rgb_out : %#x", Addr32(locked ? pixels : nullptr));

  // The writer may cut the file short at any moment; a read of the mapping
  // past the new end would raise SIGBUS in the host application, so the
  // bytes come through the descriptor, which reports a short file as a
  // short count instead.
  int read_err = 0;
  if (locked && !subbitmap::ReadFully(fd, pixels, bytes, &read_err)) {
    LOGE("jni_nativeGetBmFromAddr, audioAndSubtitle mmap failed, errno=%d:%s", read_err, strerror(read_err));
  }
  munmap(map, bytes);
  close(fd);
  if (locked) AndroidBitmap_unlockPixels(env, destination);
}
