// The subtitle bridge's JNI methods called in-process through the fake
// JNIEnv and the bitmap stand-in, with the shared buffer file in a handset
// sandbox. Runs in every build, including the handset ABI under qemu.

#include <dirent.h>
#include <jni.h>
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include "FakeJni.h"
#include "HandsetSandbox.h"
#include "LogCapture.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "ProcessResources.h"

extern "C" {
// Declared with C linkage to match the bridge's exported symbols, so the tests call them directly
// with the fake environment.
void Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBm(JNIEnv*, jobject, jobject, jint, jint, jobject);
void Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(JNIEnv*, jobject, jint, jint, jint,
                                                                         jobject);
}

namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

const char kTag[] = "subtitleBitmap";
// Same path the bridge opens; tests write the frame there before calling it.
const char kBufferFile[] = "/sdcard/IdxSubBitmapBuffer.tmp";

// 31*i alone would repeat every 256 bytes, so the i>>8 term shifts each later block and a copy
// taken at an offset cannot match; seed 1 gives 7 and 38 for bytes 0 and 1.
std::string Pattern(size_t bytes, unsigned seed) {
  std::string s(bytes, '\0');
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>((i * 31 + seed * 7 + (i >> 8)) & 0xff);
  return s;
}

// Snapshots the fake bitmap's pixel store as a string, so EXPECT_EQ compares whole frames against
// Pattern.
std::string Bytes(FakeJni& jni, jobject bitmap) {
  std::vector<unsigned char>& p = jni.Pixels(bitmap);
  return std::string(p.begin(), p.end());
}

// assign replaces the whole store, so a string of another length would resize it; every caller
// passes exactly width*height*4 bytes.
void Fill(FakeJni& jni, jobject bitmap, const std::string& bytes) {
  std::vector<unsigned char>& p = jni.Pixels(bitmap);
  p.assign(bytes.begin(), bytes.end());
}

// Members are built in declaration order, so sandbox_ exists before log_ takes its root; the
// sandbox is entered only after both are built.
class SubtitleBitmapTest : public ::testing::Test {
 protected:
  SubtitleBitmapTest() : log_(sandbox_.root() + "/log.txt") { sandbox_.EnterInProcess(); }

  void FromAddr(jint source, jint w, jint h, jobject dst) {
    Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBmFromAddr(jni_.env(), nullptr, source, w, h, dst);
  }
  void FromBitmap(jobject src, jint w, jint h, jobject dst) {
    Java_com_corvanta_clipshelf_util_SubtitleHelper_nativeGetBm(jni_.env(), nullptr, src, w, h, dst);
  }

  HandsetSandbox sandbox_;
  LogCapture log_;
  FakeJni jni_;
};

// Odd sizes give a span of 37*11*4 = 1628 bytes; this path logs nothing, so the log must stay
// empty.
TEST_F(SubtitleBitmapTest, BitmapToBitmapCopiesEveryByteSilently) {
  jobject src = jni_.NewBitmap(37, 11);
  jobject dst = jni_.NewBitmap(37, 11);
  Fill(jni_, src, Pattern(37 * 11 * 4, 1));
  FromBitmap(src, 37, 11, dst);
  EXPECT_EQ(Bytes(jni_, dst), Pattern(37 * 11 * 4, 1));
  EXPECT_EQ(jni_.LockCount(src), 0);
  EXPECT_EQ(jni_.LockCount(dst), 0);
  EXPECT_EQ(jni_.LockCalls(src), 1);
  EXPECT_TRUE(log_.Lines().empty());
}

// When the destination lock fails the source is already locked and must be released; when the
// source lock fails the destination lock is never tried.
TEST_F(SubtitleBitmapTest, FailingLocksCopyNothingAndUnlockOnlyWhatWasLocked) {
  jobject src = jni_.NewBitmap(8, 8);
  jobject dst = jni_.NewBitmap(8, 8);
  Fill(jni_, src, Pattern(256, 2));

  jni_.SetFailLock(dst, true);
  FromBitmap(src, 8, 8, dst);
  EXPECT_EQ(Bytes(jni_, dst), std::string(256, '\0'));
  EXPECT_EQ(jni_.LockCalls(src), 1);  // source was locked, then released
  EXPECT_EQ(jni_.LockCount(src), 0);

  jni_.SetFailLock(dst, false);
  jni_.SetFailLock(src, true);
  FromBitmap(src, 8, 8, dst);
  EXPECT_EQ(Bytes(jni_, dst), std::string(256, '\0'));
  EXPECT_EQ(jni_.LockCalls(dst), 0);  // never reached
  EXPECT_EQ(jni_.LockCount(dst), 0);
}

// A 2x2 bitmap holds 16 bytes against a 1024-byte span, so BitmapHolds rejects before any lock;
// width -4 fails PixelSpan, leaving big untouched though it is both source and destination.
TEST_F(SubtitleBitmapTest, SizesThatDoNotFitCopyNothing) {
  jobject small = jni_.NewBitmap(2, 2);
  jobject big = jni_.NewBitmap(16, 16);
  Fill(jni_, big, Pattern(1024, 3));
  FromBitmap(big, 16, 16, small);  // destination too small
  FromBitmap(small, 16, 16, big);  // source too small
  FromBitmap(big, -4, 16, big);    // negative
  EXPECT_EQ(Bytes(jni_, small), std::string(16, '\0'));
  EXPECT_EQ(Bytes(jni_, big), Pattern(1024, 3));
  EXPECT_EQ(jni_.LockCount(big), 0);
}

// The span is 20*10*4 = 800 bytes, so the appended text past it never reaches the bitmap.
TEST_F(SubtitleBitmapTest, SharedBufferFileIsCopiedAndEachStepLogged) {
  sandbox_.WriteFile(kBufferFile, Pattern(20 * 10 * 4, 4) + "trailing bytes are not copied");
  jobject dst = jni_.NewBitmap(20, 10);
  FromAddr(0x1234, 20, 10, dst);
  EXPECT_EQ(Bytes(jni_, dst), Pattern(20 * 10 * 4, 4));
  EXPECT_EQ(jni_.LockCount(dst), 0);

  // Expected in order: entry, open, map, the mapping address twice, then the bitmap address.
  std::vector<std::string> lines = log_.Texts(kTag, 6);
  EXPECT_EQ(log_.Lines().size(), lines.size()) << "every line is at error priority";
  EXPECT_THAT(lines, ElementsAre("jni_nativeGetBmFromAddr audioAndSubtitle source : 0x1234,w=20,h =10",
                                 MatchesRegex("jni_nativeGetBmFromAddr, audioAndSubtitle open fd01 "
                                              "succeeded, fd01=0x[0-9a-f]+"),
                                 MatchesRegex("jni_nativeGetBmFromAddr, audioAndSubtitle mmap fd01 "
                                              "succeeded, fd01=0x[0-9a-f]+"),
                                 MatchesRegex("jni_nativeGetBmFromAddr audioAndSubtitle source02 : 0x[0-9a-f]+"),
                                 MatchesRegex("qlm audioAndSubtitle rgb_in : 0x[0-9a-f]+"),
                                 MatchesRegex("qlm audioAndSubtitle rgb_out : 0x[0-9a-f]+")));
  // The mapping is logged twice under two names; both are the same address.
  EXPECT_EQ(lines[3].substr(lines[3].find(" : ")), lines[4].substr(lines[4].find(" : ")));
}

// open fails with ENOENT (2) and the bridge returns before mapping or locking; %#x prints 0 with
// no 0x prefix, hence "source : 0".
TEST_F(SubtitleBitmapTest, MissingFileLogsErrnoAndLeavesBitmapAlone) {
  jobject dst = jni_.NewBitmap(4, 4);
  Fill(jni_, dst, Pattern(64, 5));
  FromAddr(0, 4, 4, dst);
  EXPECT_EQ(Bytes(jni_, dst), Pattern(64, 5));
  EXPECT_THAT(log_.Texts(kTag), ElementsAre("jni_nativeGetBmFromAddr audioAndSubtitle source : 0,w=4,h =4",
                                            "jni_nativeGetBmFromAddr, audioAndSubtitle open fd01 failed, errno=2"));
  EXPECT_EQ(jni_.LockCalls(dst), 0);
}

// A zero span makes mmap fail with EINVAL, and 8x8 needs 256 bytes against a 64-byte file, refused
// before mapping with errno set to EINVAL; all three log the same line.
TEST_F(SubtitleBitmapTest, ZeroSizeAndShortFileAreMappingFailures) {
  sandbox_.WriteFile(kBufferFile, Pattern(64, 6));
  jobject dst = jni_.NewBitmap(4, 4);
  Fill(jni_, dst, Pattern(64, 7));

  FromAddr(1, 0, 4, dst);
  FromAddr(1, 4, 0, dst);
  FromAddr(1, 8, 8, dst);  // file holds 4x4 only: copying would fault
  EXPECT_EQ(Bytes(jni_, dst), Pattern(64, 7));
  int failures = 0;
  for (const std::string& t : log_.Texts(kTag)) {
    failures += t == "jni_nativeGetBmFromAddr, audioAndSubtitle mmap failed, errno=22:Invalid argument";
  }
  EXPECT_EQ(failures, 3);
  EXPECT_EQ(jni_.LockCalls(dst), 0);
  EXPECT_EQ(sandbox_.ReadFile(kBufferFile), Pattern(64, 6)) << "the writer's file is never changed";
}

// The 64-byte file matches the 4x4 span, so mapping succeeds and only the lock fails; munmap and
// close must still run.
TEST_F(SubtitleBitmapTest, FailingLockStillReleasesMappingAndFile) {
  sandbox_.WriteFile(kBufferFile, Pattern(64, 8));
  jobject dst = jni_.NewBitmap(4, 4);
  jni_.SetFailLock(dst, true);
  int fds = CountOpenFds();
  FromAddr(1, 4, 4, dst);
  EXPECT_EQ(Bytes(jni_, dst), std::string(64, '\0'));
  EXPECT_EQ(jni_.LockCount(dst), 0);
  EXPECT_EQ(CountOpenFds(), fds);
  EXPECT_EQ(CountBufferMappings(), 0);
}

// Each frame rewrites the file with a new seed, so a copy of a stale frame fails; the descriptor
// baseline is taken after the bitmap exists.
TEST_F(SubtitleBitmapTest, ManyCallsLeaveNoDescriptorOrMappingBehind) {
  jobject dst = jni_.NewBitmap(16, 16);
  int fds = CountOpenFds();
  for (int frame = 0; frame < 50; ++frame) {
    sandbox_.WriteFile(kBufferFile, Pattern(1024, frame));
    FromAddr(frame, 16, 16, dst);
    ASSERT_EQ(Bytes(jni_, dst), Pattern(1024, frame)) << "frame " << frame;
  }
  // A 0x0 span takes the mmap failure path, which must close the descriptor too.
  FromAddr(0, 0, 0, dst);  // failure path too
  EXPECT_EQ(CountOpenFds(), fds);
  EXPECT_EQ(CountBufferMappings(), 0);
}

}  // namespace
