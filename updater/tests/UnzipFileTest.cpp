// Unpacking a downloaded archive: first entry only, plain files recognised,
// lying or corrupt archives refused without large allocations.

#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "CheckFile.h"
#include "StoreBytes.h"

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

  std::string huge = zip;
  PatchStatedSize(&huge, 0xfffffff0u);
  storebytes::WriteFile(dir_ + "huge.zip", huge);
  EXPECT_EQ(28676, CheckFile::UnzipFile((dir_ + "huge.zip").c_str(), (dir_ + "out").c_str()));
  EXPECT_EQ("", storebytes::ReadFile(dir_ + "out"));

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

}  // namespace
