// Another application with storage access shrinking, growing and deleting
// the shared buffer file while the bridge copies from it: every call must
// end normally (whole frame or the logged failure), with the bitmap unlocked
// and nothing left mapped or open.

#include <dirent.h>
#include <fcntl.h>
#include <jni.h>
#include <sched.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>

#include "FakeJni.h"
#include "HandsetSandbox.h"
#include "LogCapture.h"
#include "gtest/gtest.h"
#include "ProcessResources.h"

extern "C" void Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(JNIEnv*, jobject, jint, jint,
                                                                                    jint, jobject);

namespace {

const char kBufferFile[] = "/sdcard/IdxSubBitmapBuffer.tmp";
const int kWidth = 256, kHeight = 256;
const off_t kBytes = kWidth * kHeight * 4;

// Cycles the file through whole, cut to a few pages, empty, grown past the
// frame, and deleted and made again, as fast as it can.
void TruncatingWriter(const std::string& path, const std::atomic<bool>& stop) {
  const off_t sizes[] = {kBytes, kBytes / 3, kBytes, 0, kBytes, 4096, kBytes * 2};
  for (unsigned i = 0; !stop.load(); ++i) {
    if (i % 16 == 15) {
      unlink(path.c_str());
      sched_yield();
    }
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    for (off_t size : sizes) {
      if (ftruncate(fd, size) != 0) break;
      sched_yield();
    }
    close(fd);
  }
}

TEST(SubtitleBitmapRaceTest, FileChangingUnderTheCopyNeverKillsTheCaller) {
  HandsetSandbox sandbox;
  LogCapture log(sandbox.root() + "/log.txt");
  sandbox.EnterInProcess();
  sandbox.WriteFile(kBufferFile, std::string(kBytes, '\x5a'));
  FakeJni jni;
  jobject dst = jni.NewBitmap(kWidth, kHeight);
  int fds = CountOpenFds();

  std::atomic<bool> stop(false);
  std::thread writer(TruncatingWriter, sandbox.Path(kBufferFile), std::cref(stop));
  for (int call = 0; call < 1000; ++call) {
    Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(jni.env(), nullptr, call, kWidth, kHeight,
                                                                        dst);
    ASSERT_EQ(jni.LockCount(dst), 0) << "call " << call;
  }
  stop = true;
  writer.join();

  EXPECT_EQ(CountBufferMappings(), 0);
  EXPECT_EQ(CountOpenFds(), fds);
  // Each call that got as far as the copy either finished it or logged the
  // short file; count both so a run that never raced shows up.
  int copies = 0, cut_short = 0;
  std::string previous;
  for (const std::string& t : log.Texts("subtitleBitmap")) {
    if (t.rfind("qlm audioAndSubtitle rgb_out", 0) == 0) ++copies;
    if (previous.rfind("qlm audioAndSubtitle rgb_out", 0) == 0 && t.find("mmap failed") != std::string::npos) {
      EXPECT_EQ(t, "jni_nativeGetBmFromAddr, audioAndSubtitle mmap failed, errno=22:Invalid argument");
      ++cut_short;
    }
    previous = t;
  }
  printf("1000 calls: %d reached the copy, %d of them found the file cut short\n", copies, cut_short);
  EXPECT_GT(copies, 0);
}

}  // namespace
