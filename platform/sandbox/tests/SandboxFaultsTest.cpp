#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "HandsetSandbox.h"
#include "sandbox.h"

namespace {

const char kStore[] = "/data/data/tavi/TVNVM0";

class SandboxFaultsTest : public ::testing::Test {
 protected:
  SandboxFaultsTest() {
    box_.MakeDirs("/data/data/tavi");
    box_.EnterInProcess();
  }

  // Opens a handset file for writing, failing the test when it cannot.
  int OpenForWrite(const char* path) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_GE(fd, 0) << path;
    return fd;
  }

  // The result of write() and errno (0 when it succeeded).
  static std::pair<ssize_t, int> Write(int fd, const char* text) {
    errno = 0;
    ssize_t n = write(fd, text, strlen(text));
    return {n, n < 0 ? errno : 0};
  }

  HandsetSandbox box_;
};

TEST_F(SandboxFaultsTest, FailsExactlyTheChosenCallsOnTheChosenPaths) {
  EXPECT_NE(0, handset_sandbox_check_faults("write:TVNVM0:EFOO"));
  EXPECT_NE(0, handset_sandbox_check_faults("fsync:TVNVM0:short"));
  EXPECT_NE(0, handset_sandbox_check_faults("write:TVNVM0:EIO:times=x"));

  box_.SetFaults("write:TVNVM0:EIO:skip=1:times=1");
  int store = OpenForWrite(kStore);
  int other = OpenForWrite("/data/data/tavi/other");
  EXPECT_EQ(std::make_pair(ssize_t{3}, 0), Write(store, "one"));
  EXPECT_EQ(std::make_pair(ssize_t{3}, 0), Write(other, "one"));
  EXPECT_EQ(std::make_pair(ssize_t{-1}, EIO), Write(store, "two"));
  EXPECT_EQ(std::make_pair(ssize_t{5}, 0), Write(store, "three"));
  EXPECT_EQ(1, HandsetSandbox::FaultsFired());
  EXPECT_EQ("onethree", box_.ReadFile(kStore));

  // A pattern with a slash names the whole handset path (a descriptor's path
  // is found without the sandbox root); a short write moves half the bytes.
  box_.SetFaults("write:/data/data/tavi/*:short");
  EXPECT_EQ(std::make_pair(ssize_t{2}, 0), Write(other, "four"));
  EXPECT_EQ(std::make_pair(ssize_t{-1}, ENOSPC), Write(other, "5"));
  EXPECT_EQ(0, close(store));
  EXPECT_EQ(0, close(other));
  EXPECT_EQ("onefo", box_.ReadFile("/data/data/tavi/other"));
}

TEST_F(SandboxFaultsTest, EveryKindOfCallCanFail) {
  box_.WriteFile("/data/data/tavi/fileDesc.dat.tmp", "new");
  box_.WriteFile("/data/data/tavi/fileDesc.dat", "old");
  box_.SetFaults(
      "fsync:TVNVM0:EIO,rename:fileDesc.dat:EXDEV,open:locked:EACCES,mkdir:/data/data/new:EROFS,"
      "unlink:keep:EBUSY,truncate:TVNVM0:EIO,close:TVNVM0:EIO");
  int fd = OpenForWrite(kStore);
  errno = 0;
  EXPECT_EQ(-1, fsync(fd));
  EXPECT_EQ(EIO, errno);
  EXPECT_EQ(-1, fdatasync(fd));
  EXPECT_EQ(-1, ftruncate(fd, 0));
  // close reports the error but the descriptor is gone all the same.
  EXPECT_EQ(-1, close(fd));
  EXPECT_EQ(EIO, errno);
  EXPECT_EQ(-1, fcntl(fd, F_GETFD));

  // A rename fails when either of its paths matches, and changes nothing.
  EXPECT_EQ(-1, rename("/data/data/tavi/fileDesc.dat.tmp", "/data/data/tavi/fileDesc.dat"));
  EXPECT_EQ(EXDEV, errno);
  EXPECT_EQ("old", box_.ReadFile("/data/data/tavi/fileDesc.dat"));
  EXPECT_EQ(-1, open("/data/data/tavi/locked", O_RDONLY | O_CREAT, 0644));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(-1, mkdir("/data/data/new/", 0755));
  EXPECT_EQ(EROFS, errno);
  box_.WriteFile("/data/data/tavi/keep", "x");
  EXPECT_EQ(-1, unlink("/data/data/tavi/keep"));
  EXPECT_EQ(EBUSY, errno);
  EXPECT_TRUE(box_.Exists("/data/data/tavi/keep"));
  EXPECT_EQ(8, HandsetSandbox::FaultsFired());
}

// The C library's streams and C++ file streams write through calls of their
// own; the switches must reach them too.
TEST_F(SandboxFaultsTest, StreamsSeeTheFaults) {
  box_.SetFaults("write:TVNVM0:ENOSPC,fsync:TVNVM0:EIO,write:plain.bin:short");
  FILE* f = fopen(kStore, "wb");
  ASSERT_NE(nullptr, f);
  EXPECT_EQ(4u, fwrite("data", 1, 4, f));  // still in the stream's buffer
  EXPECT_EQ(EOF, fflush(f));
  EXPECT_EQ(ENOSPC, errno);
  EXPECT_EQ(-1, fsync(fileno(f)));
  EXPECT_EQ(EIO, errno);
  fclose(f);
  EXPECT_EQ("", box_.ReadFile(kStore));

  std::ofstream out(box_.Path("/data/plain.bin"), std::ios::binary);
  out << std::string(10000, 'x') << std::flush;
  EXPECT_FALSE(out.good());
}

// Only a child started by the test runs this; it reports through its exit
// status whether its write to the store went through.
TEST(SandboxFaultsChild, DISABLED_WriteStore) {
  int fd = open(kStore, O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(2, write(fd, "ok", 2));
}

TEST(SandboxFaultsSpawn, SpawnedProgramsGetTheirOwnSwitches) {
  HandsetSandbox box;
  box.MakeDirs("/data/data/tavi");
  box.SetSpawnFaults("write:TVNVM0:EIO");
  std::vector<std::string> child = {HandsetSandbox::BinPath("sandbox_faults_test"),
                                    "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=SandboxFaultsChild.DISABLED_WriteStore"};
  std::string err = box.root() + "/child.err";
  EXPECT_EQ(1, HandsetSandbox::Wait(box.Spawn(child, box.root() + "/child.out", err), 60000));
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("handset-sandbox: fault write /data/data/tavi/TVNVM0: EIO")) << text;
  EXPECT_EQ(0, HandsetSandbox::FaultsFired());  // not in this process

  box.SetSpawnFaults("");
  EXPECT_EQ(0, HandsetSandbox::Wait(box.Spawn(child, box.root() + "/child.out", err), 60000));
  EXPECT_EQ("ok", box.ReadFile(kStore));
}

}  // namespace
