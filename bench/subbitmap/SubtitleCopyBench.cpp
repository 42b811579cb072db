// Copy throughput of the subtitle bridge's two entry points for one 1280x720
// RGBA frame, against a plain memcpy of the same size in the same run.
// Prints MB/s for each (best of interleaved turns) and the ratio to memcpy.

#include <jni.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "FakeJni.h"
#include "HandsetSandbox.h"
#include "MonotonicClock.h"

extern "C" {
void Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBm(JNIEnv*, jobject, jobject, jint, jint, jobject);
void Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(JNIEnv*, jobject, jint, jint, jint,
                                                                         jobject);
}

namespace {

const int kWidth = 1280, kHeight = 720;
const size_t kBytes = static_cast<size_t>(kWidth) * kHeight * 4;

// The three copies take turns, ten frames at a time, for about `seconds`;
// each one's figure is its best turn, so a shared, busy machine (another
// process taking the core for a while) does not favour whichever ran in a
// quiet moment. Returns MB/s per copy.
template <typename A, typename B, typename C>
void Throughput(A a, B b, C c, double seconds, double mbs[3]) {
  for (int i = 0; i < 5; ++i) a(), b(), c();  // warm caches and page tables
  double best[3] = {1e9, 1e9, 1e9};
  double start = MonotonicSeconds();
  do {
    for (int which = 0; which < 3; ++which) {
      double t0 = MonotonicSeconds();
      for (int i = 0; i < 10; ++i) which == 0 ? a() : which == 1 ? b() : c();
      double t = MonotonicSeconds() - t0;
      if (t < best[which]) best[which] = t;
    }
  } while (MonotonicSeconds() - start < seconds);
  for (int i = 0; i < 3; ++i) mbs[i] = 10 * (kBytes / 1e6) / best[i];
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? atof(argv[1]) : 2.0;
  setenv("PLATFORM_LOG_STDERR", "0", 1);  // measure the copy, not the console
  HandsetSandbox sandbox;
  sandbox.EnterInProcess();
  sandbox.WriteFile("/sdcard/IdxSubBitmapBuffer.tmp", std::string(kBytes, '\x5a'));

  FakeJni jni;
  jobject src = jni.NewBitmap(kWidth, kHeight);
  jobject dst = jni.NewBitmap(kWidth, kHeight);
  memset(jni.Pixels(src).data(), 0x33, kBytes);
  std::vector<unsigned char> a(kBytes, 1), b(kBytes, 2);

  double mbs[3];
  Throughput([&] { memcpy(b.data(), a.data(), kBytes); __asm__ volatile("" ::: "memory"); },
             [&] { Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBm(jni.env(), nullptr, src, kWidth, kHeight, dst); },
             [&] {
               Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(jni.env(), nullptr, 0, kWidth,
                                                                                   kHeight, dst);
             },
             seconds, mbs);
  double memcpy_mbs = mbs[0], bitmap_mbs = mbs[1], file_mbs = mbs[2];

  printf("1280x720 RGBA frame (%zu bytes)\n", kBytes);
  printf("  memcpy                 %8.0f MB/s\n", memcpy_mbs);
  printf("  nativeGetBm            %8.0f MB/s  ratio to memcpy %.2f\n", bitmap_mbs, bitmap_mbs / memcpy_mbs);
  printf("  nativeGetBmFromAddr    %8.0f MB/s  ratio to memcpy %.2f (open+mmap+read+munmap per frame)\n", file_mbs,
         file_mbs / memcpy_mbs);
  return 0;
}
