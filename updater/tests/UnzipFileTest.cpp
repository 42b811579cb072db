// Unpacking a downloaded archive: first entry only, plain files recognised,
// lying, corrupt, oversized or bomb archives refused without large
// allocations, and a stop request noticed while unpacking.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

#include "CheckFile.h"
#include "StoreBytes.h"
#include "WaitUntil.h"

namespace {

class UnzipFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/halyard-unzip-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = std::string(tmpl) + "/";
  }
  void TearDown() override {
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(0, system(cmd.c_str()));
  }

  void MakeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, z);
    for (const auto& e : entries) {
      zip_fileinfo info;
      memset(&info, 0, sizeof(info));
      ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(z, e.first.c_str(), &info, nullptr, 0, nullptr, 0,
                                            nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION));
      ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(z, e.second.data(), static_cast<unsigned>(e.second.size())));
      ASSERT_EQ(ZIP_OK, zipCloseFileInZip(z));
    }
    ASSERT_EQ(ZIP_OK, zipClose(z, nullptr));
  }

  // `size` bytes that deflate shrinks about 20 times: zeros with one
  // pseudo-random byte in every 32.
  static std::string Sparse(size_t size) {
    std::string s(size, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < size; i += 32) {
      x = x * 1103515245u + 12345u;
      s[i] = static_cast<char>(x >> 24);
    }
    return s;
  }

  // Rewrites the uncompressed size in both headers of the first entry.
  static void PatchStatedSize(std::string* zip, uint32_t size) {
    size_t local = zip->find(std::string("PK\3\4", 4));
    size_t central = zip->find(std::string("PK\1\2", 4));
    ASSERT_NE(std::string::npos, local);
    ASSERT_NE(std::string::npos, central);
    for (int i = 0; i < 4; ++i) {
      (*zip)[local + 22 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
      (*zip)[central + 24 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    }
  }

  std::string dir_;
};

TEST_F(UnzipFileTest, FirstEntryIsExtracted) {
  std::string big(300000, '\0');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) >> 3);
  MakeZip(dir_ + "a.zip", {{"first.so", big}, {"second.so", "ignored"}});
  ASSERT_EQ(0, CheckFile::UnzipFile((dir_ + "a.zip").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ(big, storebytes::ReadFile(dir_ + "out"));

  MakeZip(dir_ + "empty.zip", {{"e.so", ""}});
  ASSERT_EQ(0, CheckFile::UnzipFile((dir_ + "empty.zip").c_str(), (dir_ + "eout").c_str()));
  EXPECT_EQ("", storebytes::ReadFile(dir_ + "eout"));
}

TEST_F(UnzipFileTest, PlainFilesMissingPathsAndUnwritableOutput) {
  storebytes::WriteFile(dir_ + "plain", "\x7f" "ELF not an archive");
  EXPECT_EQ(28672, CheckFile::UnzipFile((dir_ + "plain").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ(28672, CheckFile::UnzipFile((dir_ + "absent").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ(2, CheckFile::UnzipFile(nullptr, (dir_ + "out").c_str()));
  MakeZip(dir_ + "a.zip", {{"x", "data"}});
  EXPECT_EQ(28677, CheckFile::UnzipFile((dir_ + "a.zip").c_str(), (dir_ + "no/such/out").c_str()));
}

TEST_F(UnzipFileTest, LyingOrCorruptEntriesAreRefusedAndLeaveNoOutput) {
  MakeZip(dir_ + "a.zip", {{"x.so", std::string(5000, 'q')}});
  std::string zip = storebytes::ReadFile(dir_ + "a.zip");

  // A stated size beyond the limit is refused before anything is written.
  std::string huge = zip;
  PatchStatedSize(&huge, 0xfffffff0u);
  storebytes::WriteFile(dir_ + "huge.zip", huge);
  storebytes::WriteFile(dir_ + "out", "stale");
  EXPECT_EQ(28675, CheckFile::UnzipFile((dir_ + "huge.zip").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ("stale", storebytes::ReadFile(dir_ + "out"));

  std::string small = zip;
  PatchStatedSize(&small, 10);
  storebytes::WriteFile(dir_ + "small.zip", small);
  EXPECT_EQ(28676, CheckFile::UnzipFile((dir_ + "small.zip").c_str(), (dir_ + "out").c_str()));

  // Flip a byte of the compressed data: inflate or the CRC check fails.
  std::string bad = zip;
  size_t local = bad.find(std::string("PK\3\4", 4));
  bad[local + 30 + 4 + 8] ^= 0x55;
  storebytes::WriteFile(dir_ + "bad.zip", bad);
  EXPECT_NE(0, CheckFile::UnzipFile((dir_ + "bad.zip").c_str(), (dir_ + "out").c_str()));
}

TEST_F(UnzipFileTest, EntriesBeyondTheSizeOrRatioLimitsAreRefused) {
  // A bomb: 8 MiB of zeros in a few KiB. Refused before it is unpacked.
  MakeZip(dir_ + "bomb.zip", {{"bomb.so", std::string(8 << 20, '\0')}});
  EXPECT_EQ(28675, CheckFile::UnzipFile((dir_ + "bomb.zip").c_str(), (dir_ + "out").c_str()));
  struct stat st;
  EXPECT_NE(0, stat((dir_ + "out").c_str(), &st));

  // Compressed about 20 times: a library may well do that.
  std::string sparse = Sparse(4 << 20);
  MakeZip(dir_ + "sparse.zip", {{"sparse.so", sparse}});
  ASSERT_EQ(0, CheckFile::UnzipFile((dir_ + "sparse.zip").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ(sparse, storebytes::ReadFile(dir_ + "out"));

  // An archive big enough for the ratio, but whose entry says it is one
  // byte over the size limit; at the limit it gets as far as unpacking
  // (and then fails, as the data is shorter than stated).
  std::string noise(1600 * 1024, '\0');
  uint32_t x = 99;
  for (char& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
  MakeZip(dir_ + "noise.zip", {{"noise.so", noise}});
  std::string over = storebytes::ReadFile(dir_ + "noise.zip");
  std::string at = over;
  PatchStatedSize(&over, CheckFile::kMaxUnzippedSize + 1);
  PatchStatedSize(&at, CheckFile::kMaxUnzippedSize);
  storebytes::WriteFile(dir_ + "over.zip", over);
  storebytes::WriteFile(dir_ + "at.zip", at);
  EXPECT_EQ(28675, CheckFile::UnzipFile((dir_ + "over.zip").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ(28676, CheckFile::UnzipFile((dir_ + "at.zip").c_str(), (dir_ + "out").c_str()));
}

// The output is a pipe the test drains: the unpacking cannot run ahead of
// the reader, so the stop request lands deterministically mid-entry.
TEST_F(UnzipFileTest, StopEndsTheUnpackingBetweenPieces) {
  const size_t size = 4 << 20;
  MakeZip(dir_ + "a.zip", {{"a.so", Sparse(size)}});
  std::string fifo = dir_ + "out";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_LE(0, fd);

  std::atomic<bool> stop{false};
  int ret = -1;
  std::thread unpacker([&] { ret = CheckFile::UnzipFile((dir_ + "a.zip").c_str(), fifo.c_str(), &stop); });
  size_t got = 0;
  bool writerSeen = false;
  char buf[16384];
  // Drains what the unpacker wrote until it closes its end.
  WaitUntil(
      [&] {
        ssize_t n;
        while ((n = read(fd, buf, sizeof(buf))) > 0) {
          got += static_cast<size_t>(n);
          writerSeen = true;
          if (got >= 128 * 1024) stop = true;
        }
        return n == 0 && writerSeen;
      },
      30000, 1);
  unpacker.join();
  close(fd);
  EXPECT_EQ(28676, ret);
  EXPECT_GE(got, 128u * 1024);
  EXPECT_LT(got, size / 4);
  struct stat st;
  EXPECT_NE(0, stat(fifo.c_str(), &st));
}

}  // namespace
