// Copy throughput of the subtitle bridge's two entry points for one 1280x720
// RGBA frame, against a plain memcpy of the same size in the same run.
// Prints MB/s for each and the ratio to memcpy.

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

// Runs `fn` repeatedly for about `seconds`; returns MB/s.
template <typename Fn>
double Throughput(Fn fn, double seconds) {
  for (int i = 0; i < 5; ++i) fn();  // warm caches and page tables
  int rounds = 0;
  double start = MonotonicSeconds(), elapsed = 0;
  do {
    for (int i = 0; i < 10; ++i) fn();
    rounds += 10;
    elapsed = MonotonicSeconds() - start;
  } while (elapsed < seconds);
  return rounds * (kBytes / 1e6) / elapsed;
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

  double memcpy_mbs = Throughput([&] { memcpy(b.data(), a.data(), kBytes); __asm__ volatile("" ::: "memory"); },
                                 seconds);
  double bitmap_mbs = Throughput(
      [&] { Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBm(jni.env(), nullptr, src, kWidth, kHeight, dst); },
      seconds);
  double file_mbs = Throughput(
      [&] {
        Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(jni.env(), nullptr, 0, kWidth, kHeight,
                                                                            dst);
      },
      seconds);

  printf("1280x720 RGBA frame (%zu bytes)\n", kBytes);
  printf("  memcpy                 %8.0f MB/s\n", memcpy_mbs);
  printf("  nativeGetBm            %8.0f MB/s  ratio to memcpy %.2f\n", bitmap_mbs, bitmap_mbs / memcpy_mbs);
  printf("  nativeGetBmFromAddr    %8.0f MB/s  ratio to memcpy %.2f (open+mmap+copy+munmap per frame)\n", file_mbs,
         file_mbs / memcpy_mbs);
  return 0;
}
