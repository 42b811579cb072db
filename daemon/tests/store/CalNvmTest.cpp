/*
 * Exercises the calibration store, a fixed 38-byte image in which each data element (6 bytes of
 * accelerometer offsets at 0, 24 bytes of magnetometer calibration at 10) is followed by its own
 * little-endian CRC (at 6 and 34). CalNvm_* keeps the image open in the process and goes through
 * StoreFile_*, which owns the single descriptor for device 0. Each test leaves both layers closed,
 * because their state is process-wide and would otherwise carry into the next test. Writes go to a
 * temporary file that is flushed and renamed over the store, so an injected fault or a killed
 * writer leaves the previous content readable.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "CalNvm.h"
#include "HandsetSandbox.h"
#include "LogCapture.h"
#include "MotionTypes.h"
#include "StoreFile.h"

namespace {

// Store location inside the sandbox root; the fault tests expect a sibling "TVNVM0.tmp" to be used
// during writes and removed afterwards.
const char kStorePath[] = "/data/data/tavi/TVNVM0";

// Fixture that gives each test an empty sandbox and closed store layers.
class CalNvmTest : public ::testing::Test {
 protected:
  // Closing before entering the sandbox drops any descriptor left open by an earlier test, which
  // would still point into the previous sandbox.
  void SetUp() override {
    CalNvm_Close();
    StoreFile_ForceClose();
    sandbox_.EnterInProcess();
  }
  void TearDown() override {
    CalNvm_Close();
    StoreFile_ForceClose();
  }
  // Raw bytes of the store file as it is on disk, for comparing layouts and for checking that
  // failed writes changed nothing.
  std::string File() const { return sandbox_.ReadFile(kStorePath); }
  HandsetSandbox sandbox_;
};

// Reads four bytes at `at` as a little-endian 32-bit value, for example bytes 67 45 23 01 give
// 0x01234567.
uint32_t Le32(const std::string& s, size_t at) {
  // Only the top byte is widened to uint32_t before its shift, because a uint8_t promotes to int
  // and a byte of 0x80 or more shifted left by 24 would overflow int.
  return static_cast<uint8_t>(s[at]) | (static_cast<uint8_t>(s[at + 1]) << 8) |
         (static_cast<uint8_t>(s[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24);
}

// Pins the checksum to fixed results: the nine ASCII digits give 0x0376E6E7, and an empty input
// returns all ones.
TEST(CalNvmCrc, StandardCheckValue) {
  EXPECT_EQ(0x0376E6E7u, CalNvm_Crc32("123456789", 9));
  EXPECT_EQ(0xFFFFFFFFu, CalNvm_Crc32("", 0));
}

// A device with no store directory gets the directory, a zero-filled image and elements that do
// not validate.
TEST_F(CalNvmTest, FreshDeviceGetsZeroImageAndNoValidElement) {
  ASSERT_FALSE(sandbox_.Exists("/data/data/tavi"));
  EXPECT_EQ(kLibOk, CalNvm_Open());
  struct stat st;
  ASSERT_EQ(0, stat(sandbox_.Path("/data/data/tavi").c_str(), &st));
  // The umask can only be read by setting it, so it is set to 0 and restored at once; the
  // directory mode is expected to be 0770 with the process umask applied.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(0770u & ~mask, st.st_mode & 0777u);
  EXPECT_EQ(std::string(38, '\0'), File());
  AccelOffsetRecord a = {1, 2, 3};
  // An all-zero element does not match its all-zero CRC slot, so a fresh store reports a mismatch
  // rather than returning zeros as valid data.
  EXPECT_EQ(kLibCrcMismatch, CalNvm_ReadElement(kNvmAccelOffsets, &a, sizeof a));
  EXPECT_EQ(1, a.x);  // untouched
  // A second open does not reopen the file; it reports that the store is already open.
  EXPECT_EQ(kLibAlreadyOpen, CalNvm_Open());
}

// Writes both elements and checks the on-disk layout byte by byte, then reloads through a close
// and reopen.
TEST_F(CalNvmTest, WrittenElementsSurviveReopenWithLittleEndianCrc) {
  ASSERT_EQ(kLibOk, CalNvm_Open());
  AccelOffsetRecord a = {100, -50, 0};
  MagCalData m = {{1.5f, -2.0f, 3.25f}, {1.0f, 0.9f, 1.1f}};
  ASSERT_EQ(kLibOk, CalNvm_WriteElement(kNvmAccelOffsets, &a, sizeof a));
  ASSERT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));
  std::string f = File();
  // 6 + 4 + 24 + 4 = 38 bytes, with no header and no padding.
  ASSERT_EQ(38u, f.size());
  EXPECT_EQ(0, memcmp(f.data(), &a, 6));
  EXPECT_EQ(CalNvm_Crc32(&a, 6), Le32(f, 6));
  EXPECT_EQ(0, memcmp(f.data() + 10, &m, 24));
  EXPECT_EQ(CalNvm_Crc32(&m, 24), Le32(f, 34));

  // A close on an already closed store reports kLibNotOpen and is not treated as a successful
  // no-op.
  ASSERT_EQ(kLibOk, CalNvm_Close());
  EXPECT_EQ(kLibNotOpen, CalNvm_Close());
  ASSERT_EQ(kLibOk, CalNvm_Open());
  AccelOffsetRecord a2{};
  MagCalData m2{};
  EXPECT_EQ(kLibOk, CalNvm_ReadElement(kNvmAccelOffsets, &a2, sizeof a2));
  EXPECT_EQ(kLibOk, CalNvm_ReadElement(kNvmMagCal, &m2, sizeof m2));
  EXPECT_EQ(-50, a2.y);
  EXPECT_FLOAT_EQ(3.25f, m2.offset[2]);
}

// Every entry rejects a closed store, and once the store is open any size other than the element's
// exact size fails without touching the file.
TEST_F(CalNvmTest, SizeErrorsAndClosedStore) {
  MagCalData m{};
  EXPECT_EQ(kLibNotOpen, CalNvm_ReadElement(kNvmMagCal, &m, sizeof m));
  EXPECT_EQ(kLibNotOpen, CalNvm_InvalidateElement(kNvmMagCal));
  EXPECT_EQ(kLibNotOpen, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));
  ASSERT_EQ(kLibOk, CalNvm_Open());
  ASSERT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));
  const std::string before = File();
  EXPECT_EQ(kLibFail, CalNvm_WriteElement(kNvmMagCal, &m, 12));
  // 24 bytes requested from the 6-byte accelerometer element.
  EXPECT_EQ(kLibFail, CalNvm_ReadElement(kNvmAccelOffsets, &m, 24));
  EXPECT_EQ(kLibFail, CalNvm_WriteElement(kNvmAccelCrc, &m, 4));  // CRC slots are not data
  EXPECT_EQ(before, File());
}

// Invalidating writes all ones into the element's CRC slot only, so its neighbour still validates.
TEST_F(CalNvmTest, InvalidationFailsOnlyThatElement) {
  ASSERT_EQ(kLibOk, CalNvm_Open());
  AccelOffsetRecord a = {7, 8, 9};
  MagCalData m = {{1, 2, 3}, {1, 1, 1}};
  CalNvm_WriteElement(kNvmAccelOffsets, &a, sizeof a);
  CalNvm_WriteElement(kNvmMagCal, &m, sizeof m);
  ASSERT_EQ(kLibOk, CalNvm_InvalidateElement(kNvmAccelOffsets));
  std::string f = File();
  EXPECT_EQ(0xFFFFFFFFu, Le32(f, 6));
  EXPECT_EQ(0, memcmp(f.data(), &a, 6));  // data bytes stay
  AccelOffsetRecord out{};
  EXPECT_EQ(kLibCrcMismatch, CalNvm_ReadElement(kNvmAccelOffsets, &out, sizeof out));
  MagCalData mo{};
  EXPECT_EQ(kLibOk, CalNvm_ReadElement(kNvmMagCal, &mo, sizeof mo));
  EXPECT_FLOAT_EQ(2, mo.offset[1]);
}

// Repeated clears and rewrites of the same calibration (a client flooding
// "nvmClear,3") must not wear the flash; a change that did not reach the
// file is written again.
TEST_F(CalNvmTest, OnlyChangesAreWritten) {
  ASSERT_EQ(kLibOk, CalNvm_Open());
  const MagCalData m = {{1, 2, 3}, {1, 1, 1}};
  ASSERT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));
  ASSERT_EQ(kLibOk, CalNvm_InvalidateElement(kNvmMagCal));
  const std::string invalidated = File();

  // The fault table refers to file-system calls by name; "fsync:*" matches every path, so any
  // attempt to persist would fail.
  sandbox_.SetFaults("fsync:*:EIO");  // any write would now fail
  // The element is already invalid, so nothing is written and no fault fires.
  EXPECT_EQ(kLibOk, CalNvm_InvalidateElement(kNvmMagCal));
  EXPECT_EQ(0, HandsetSandbox::FaultsFired());
  // The calibration differs from the invalidated file, so a write is attempted and fails; the
  // failure must not be cached as "already written".
  EXPECT_EQ(kLibFail, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));
  EXPECT_EQ(kLibFail, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));  // tried again
  sandbox_.SetFaults("");
  // Both failed writes left the file exactly as it was after the invalidation.
  EXPECT_EQ(invalidated, File());
  EXPECT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &m, sizeof m));
  MagCalData back{};
  CalNvm_Close();
  ASSERT_EQ(kLibOk, CalNvm_Open());
  EXPECT_EQ(kLibOk, CalNvm_ReadElement(kNvmMagCal, &back, sizeof back));
}

// A ten-byte file is kept as the first ten bytes of the image, and the remaining 28 bytes are
// filled with zeros and written out at open.
TEST_F(CalNvmTest, ShortFileFromOlderRunIsPaddedAndRewritten) {
  sandbox_.WriteFile(kStorePath, std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10));
  EXPECT_EQ(kLibOk, CalNvm_Open());
  std::string f = File();
  ASSERT_EQ(38u, f.size());
  EXPECT_EQ(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", 10), f.substr(0, 10));
  EXPECT_EQ(std::string(28, '\0'), f.substr(10));
}

// Flipping one bit in the magnetometer data (offset 12, inside bytes 10 to 33) must fail its CRC,
// and the caller's buffer must keep its earlier values.
TEST_F(CalNvmTest, CorruptedFileReadsAsCrcMismatch) {
  ASSERT_EQ(kLibOk, CalNvm_Open());
  MagCalData m = {{4, 5, 6}, {1, 1, 1}};
  CalNvm_WriteElement(kNvmMagCal, &m, sizeof m);
  CalNvm_Close();
  std::string f = File();
  f[12] ^= 0x40;
  sandbox_.WriteFile(kStorePath, f);
  ASSERT_EQ(kLibOk, CalNvm_Open());
  MagCalData out = {{9, 9, 9}, {9, 9, 9}};
  EXPECT_EQ(kLibCrcMismatch, CalNvm_ReadElement(kNvmMagCal, &out, sizeof out));
  EXPECT_FLOAT_EQ(9, out.offset[0]);
}

// When the store file cannot be opened, CalNvm_Open fails and leaves no half-open state behind.
TEST_F(CalNvmTest, UnopenableFileLeavesStoreClosed) {
  sandbox_.MakeDirs("/data/data/tavi/TVNVM0");  // a directory cannot be opened read-write
  EXPECT_EQ(kLibFail, CalNvm_Open());
  EXPECT_FALSE(CalNvm_IsOpen());
  EXPECT_EQ(kLibNotOpen, CalNvm_Close());
}

// The file backend underneath.
TEST_F(CalNvmTest, StoreFileDeviceAndOpenRules) {
  char buf[38];
  // Only device 0 exists, and reads on a closed device report a bad device.
  EXPECT_EQ(kStoreBadDevice, StoreFile_Open(1));
  EXPECT_EQ(kStoreBadDevice, StoreFile_Read(0, 0, buf, sizeof buf));  // not open
  EXPECT_EQ(kStoreOk, StoreFile_Close(0));                            // not open: 0
  ASSERT_EQ(kStoreOk, StoreFile_Open(0));
  // A second open of the same device keeps the existing descriptor and does not fail.
  ASSERT_EQ(kStoreOk, StoreFile_Open(0));  // second open keeps the descriptor
  EXPECT_EQ(kStoreBadDevice, StoreFile_Write(1, 0, "x", 1));
  EXPECT_EQ(kStoreOk, StoreFile_Write(0, 0, "0123456789", 10));
  // A read that cannot fill all 38 bytes from the 10-byte file fails instead of returning a
  // partial buffer.
  EXPECT_EQ(kStoreFail, StoreFile_Read(0, 0, buf, 38));  // short read
  // Reads at offset 2 for 8 bytes, which lies entirely inside the ten bytes written.
  EXPECT_EQ(kStoreOk, StoreFile_Read(0, 2, buf, 8));
  EXPECT_EQ(0, memcmp(buf, "23456789", 8));
  EXPECT_EQ(kStoreOk, StoreFile_Close(0));
  EXPECT_FALSE(StoreFile_IsOpen());
}

// A store write that fails at any step (the file system's faults injected
// by the sandbox) reports the failure, logs it, and leaves the file with the
// calibration written before, which a restart still loads.
struct StoreFault {
  // Becomes the suffix of the instantiated test's name.
  const char* name;
  const char* faults;  // the sandbox's fault switches
  const char* line;  // the logged line
};

// The same fault scenario run once for each row of the table below.
class CalNvmFaultTest : public CalNvmTest, public ::testing::WithParamInterface<StoreFault> {};

// Lays down a known calibration, then fails the next write at one step and checks the result, the
// log, the file, the temporary file and a reload.
TEST_P(CalNvmFaultTest, FailedWriteKeepsThePreviousCalibration) {
  LogCapture log(sandbox_.root() + "/log.txt");
  const MagCalData old_cal = {{12.5f, -3.0f, 7.0f}, {1.1f, 0.9f, 1.0f}};
  const MagCalData new_cal = {{-40.0f, 8.0f, 1.0f}, {0.8f, 1.2f, 1.05f}};
  ASSERT_EQ(kLibOk, CalNvm_Open());
  ASSERT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &old_cal, sizeof old_cal));
  const std::string before = File();

  sandbox_.SetFaults(GetParam().faults);
  EXPECT_EQ(kLibFail, CalNvm_WriteElement(kNvmMagCal, &new_cal, sizeof new_cal));
  // Confirms that the fault was actually hit, so a pass cannot come from a write path that skipped
  // the faulted call.
  EXPECT_GT(HandsetSandbox::FaultsFired(), 0);
  sandbox_.SetFaults("");
  // Exactly one line is captured at level 6 for the failure, and none for anything else.
  EXPECT_EQ((std::vector<std::string>{GetParam().line}), log.Texts("[Tavi][Daemon]", 6));
  EXPECT_EQ(before, File());
  // The temporary file is removed on every failure path, including those after it was fully
  // written.
  EXPECT_FALSE(sandbox_.Exists("/data/data/tavi/TVNVM0.tmp"));

  // Reopening reads from disk, so the old calibration must come from the file and not from the
  // in-memory image.
  CalNvm_Close();
  ASSERT_EQ(kLibOk, CalNvm_Open());
  MagCalData loaded{};
  ASSERT_EQ(kLibOk, CalNvm_ReadElement(kNvmMagCal, &loaded, sizeof loaded));
  EXPECT_EQ(0, memcmp(&old_cal, &loaded, sizeof loaded));
  // And the next write goes through.
  EXPECT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &new_cal, sizeof new_cal));
}

// In the "ShortWrite" row, a write that stores fewer bytes than asked is logged with errno 28, the
// same as a full disk.
INSTANTIATE_TEST_SUITE_P(
    Faults, CalNvmFaultTest,
    ::testing::Values(
        StoreFault{"ShortWrite", "write:TVNVM0*:short",
                   "ERR: fail to write /data/data/tavi/TVNVM0.tmp: 28 = No space left on device\n"},
        StoreFault{"DiskFull", "write:TVNVM0*:ENOSPC",
                   "ERR: fail to write /data/data/tavi/TVNVM0.tmp: 28 = No space left on device\n"},
        StoreFault{"WriteError", "write:TVNVM0*:EIO",
                   "ERR: fail to write /data/data/tavi/TVNVM0.tmp: 5 = Input/output error\n"},
        StoreFault{"FlushError", "fsync:TVNVM0*:EIO",
                   "ERR: fail to fsync /data/data/tavi/TVNVM0.tmp: 5 = Input/output error\n"},
        StoreFault{"RenameError", "rename:TVNVM0:EIO",
                   "ERR: fail to rename /data/data/tavi/TVNVM0: 5 = Input/output error\n"},
        StoreFault{"RenameAcrossDevices", "rename:TVNVM0:EXDEV",
                   "ERR: fail to rename /data/data/tavi/TVNVM0: 18 = Invalid cross-device link\n"},
        StoreFault{"TempFileRefused", "open:TVNVM0.tmp:EACCES",
                   "ERR: fail to open /data/data/tavi/TVNVM0.tmp: 13 = Permission denied\n"}),
    [](const ::testing::TestParamInfo<StoreFault>& param) { return std::string(param.param.name); });

// The directory entry of the rename is flushed too; when that fails the new
// content is in place but not known to be durable, which counts as failure.
TEST_F(CalNvmTest, FailedDirectoryFlushIsReported) {
  LogCapture log(sandbox_.root() + "/log.txt");
  ASSERT_EQ(kLibOk, CalNvm_Open());
  // Faults only the flush of the store's directory, which comes after the rename.
  sandbox_.SetFaults("fsync:/data/data/tavi:EIO");
  AccelOffsetRecord a = {1, 2, 3};
  // The rename has already succeeded, but the write is still reported as failed because the
  // directory entry was not flushed.
  EXPECT_EQ(kLibFail, CalNvm_WriteElement(kNvmAccelOffsets, &a, sizeof a));
  EXPECT_EQ(1, HandsetSandbox::FaultsFired());
  sandbox_.SetFaults("");
  EXPECT_EQ((std::vector<std::string>{"ERR: fail to fsync /data/data/tavi/: 5 = Input/output error\n"}),
            log.Texts("[Tavi][Daemon]", 6));
  AccelOffsetRecord b{};
  CalNvm_Close();
  ASSERT_EQ(kLibOk, CalNvm_Open());
  // The reload shows the new record (z = 3) in place despite the reported failure.
  EXPECT_EQ(kLibOk, CalNvm_ReadElement(kNvmAccelOffsets, &b, sizeof b));
  EXPECT_EQ(3, b.z);
}

// A process killed at any moment of a store write leaves a store that opens
// with one of the two calibrations it was alternating between.
TEST_F(CalNvmTest, KilledWriterLeavesALoadableStore) {
  // The forked writer alternates between these two calibrations, so any complete file holds one of
  // them.
  const MagCalData cal[2] = {{{10, 20, 30}, {1, 1, 1}}, {{-5, -6, -7}, {1.1f, 0.9f, 1.0f}}};
  ASSERT_EQ(kLibOk, CalNvm_Open());
  ASSERT_EQ(kLibOk, CalNvm_WriteElement(kNvmMagCal, &cal[0], sizeof cal[0]));
  CalNvm_Close();
  // Under an emulator, writes are slower, so the child is given longer before the kill.
  const bool emulated = !std::string(KORVO_EMULATOR).empty();
  for (int round = 0; round < 30; ++round) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child opens its own store because the parent closed it before forking; exit code 2
      // then fails the WIFSIGNALED check below.
      if (CalNvm_Open() != kLibOk) _exit(2);
      // Writes forever, so it only ever ends from the parent's SIGKILL; the two calibrations
      // differ, so every call really writes.
      for (unsigned i = 0;; ++i) CalNvm_WriteElement(kNvmMagCal, &cal[i % 2], sizeof cal[0]);
    }
    // Kill it somewhere in its first thousands of writes.
    struct timespec pause = {0, (emulated ? 20000000L : 1000000L) + (round % 7) * 700000L};
    // The delay moves through seven values from round to round, for example round 6 waits 1 ms + 6
    // × 0.7 ms = 5.2 ms natively, so kills land at different steps of a write.
    nanosleep(&pause, nullptr);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << round;

    // The file is checked before reopening, since CalNvm_Open pads a short file to 38 bytes and
    // would hide a truncation.
    ASSERT_EQ(38u, File().size()) << round;
    ASSERT_EQ(kLibOk, CalNvm_Open()) << round;
    MagCalData loaded{};
    ASSERT_EQ(kLibOk, CalNvm_ReadElement(kNvmMagCal, &loaded, sizeof loaded)) << round;
    EXPECT_TRUE(memcmp(&loaded, &cal[0], sizeof loaded) == 0 || memcmp(&loaded, &cal[1], sizeof loaded) == 0)
        << round;
    CalNvm_Close();
  }
}

}  // namespace
