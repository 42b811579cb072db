// A file whose download connection drops (or whose request never gets a
// reply) must not hold up the names queued behind it for ever.

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "CheckFile.h"
#include "LocalModule.h"
#include "LogCapture.h"
#include "StoreBytes.h"
#include "UpdateModule.h"
#include "UpdateServerProcess.h"
#include "net/Globals.h"
#include "net/PackageDispatch.h"
#include "net/TCPLayer.h"

namespace {

// Runs the module against a server offering libcut.so (with `fault`) and
// libnext.so, reports both, and answers whether libnext.so got recorded as
// pending within `ms`.
class StalledQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeScratch("halyard-stall", &root_, &work_));
    log_.reset(new LogCapture(root_ + "/module.log"));
  }
  void TearDown() override {
    UpdateModuleClose();
    CheckFile::SetStallSeconds(30);
    PackageDispatch::SetMaxFileReplySize(g_MaxFileReplySize);
    TCPLayer::SetIdleSeconds(g_SocketIdleSeconds);
    TCPLayer::SetRateFloor(g_RateFloorBytes, g_RateFloorSeconds);
    server_.reset();
    log_.reset();
    ASSERT_TRUE(RemoveScratch(root_));
  }

  bool NextIsRecordedWithin(const std::string& fault, int ms, const std::string& extra = "",
                            const std::string& cutExtra = "") {
    server_.reset(new UpdateServerProcess(
        root_, "{" + extra + "\"app_version\":\"2\",\"file_url\":\"http://127.0.0.1/check?c=1\",\"files\":{"
               "\"libcut.so\":{" + cutExtra + "\"version\":\"2\",\"text\":\"" + std::string(100000, 'x') +
               "\",\"fault\":\"" + fault + "\"},\"libnext.so\":{\"version\":\"2\",\"text\":\"next\"}}}"));
    if (!server_->ok() || !StartModule()) return false;
    if (UpdateModuleSetVersion("libcut.so", "1") != 0) return false;
    if (UpdateModuleSetVersion("libnext.so", "1") != 0) return false;
    return WaitUntil([&] { return Pending("libnext.so"); }, ms);
  }

  bool StartModule() { return StartLocalModule(work_); }

  bool Pending(const std::string& name) { return StorePending(work_, name); }

  bool Exists(const std::string& name) const {
    struct stat st;
    return stat((work_ + "/" + name).c_str(), &st) == 0;
  }
  // A statistics packet carries `code` (item 3101, little-endian).
  bool Reported(int code) const {
    char item[17];
    snprintf(item, sizeof(item), "1d0c0400%02x%02x%02x%02x", code & 0xff, (code >> 8) & 0xff,
             (code >> 16) & 0xff, (code >> 24) & 0xff);
    for (const std::string& p : server_->StatsPackets()) {
      if (p.find(item) != std::string::npos) return true;
    }
    return false;
  }
  int Downloads(const std::string& path) const {
    int n = 0;
    for (const SeenRequest& r : server_->Requests()) n += r.path == path;
    return n;
  }
  // The download of libcut.so was given up with `code` reported, and left
  // no file behind.
  void ExpectCutGivenUpCleanly(int code) {
    EXPECT_TRUE(WaitUntil([&] { return Reported(code); }, 5000)) << code;
    EXPECT_FALSE(Pending("libcut.so"));
    EXPECT_FALSE(Exists("libcut.so_new"));
    EXPECT_FALSE(Exists("libcut.so_new_unzip"));
  }

  std::string root_, work_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<UpdateServerProcess> server_;
};

// A download that redirects to itself ends within a few hops, like a failed
// download: reported, and the next name is taken.
TEST_F(StalledQueueTest, RedirectLoopEndsWithinAFewHops) {
  ASSERT_TRUE(NextIsRecordedWithin("loop", 15000));
  ExpectCutGivenUpCleanly(43);
  EXPECT_EQ(6, Downloads("/dl/libcut.so"));
}

// A body announced beyond the download cap is refused at its header; an
// endless chunked one when it reaches the cap (lowered here to 4 MiB).
TEST_F(StalledQueueTest, DownloadsPastTheCapStopThere) {
  ASSERT_TRUE(NextIsRecordedWithin("huge_length", 15000));
  ExpectCutGivenUpCleanly(4105);
}

TEST_F(StalledQueueTest, EndlessChunkedDownloadStopsAtTheCap) {
  PackageDispatch::SetMaxFileReplySize(4 << 20);
  ASSERT_TRUE(NextIsRecordedWithin("endless", 30000));
  ExpectCutGivenUpCleanly(4105);
}

// A statistics endpoint that takes the packet and never answers does not
// keep the connection: it is closed once silent for the idle time-out
// (lowered here to 2 s).
TEST_F(StalledQueueTest, SilentReportConnectionsAreClosed) {
  TCPLayer::SetIdleSeconds(2);
  ASSERT_TRUE(NextIsRecordedWithin("404", 15000, "\"stats_hang\":true,"));
  ASSERT_TRUE(WaitUntil([&] { return Reported(7); }, 5000));
  EXPECT_TRUE(WaitUntil(
      [&] {
        return storebytes::ReadFile(root_ + "/server.log").find("\"closed\": true") !=
               std::string::npos;
      },
      8000));
}

// The closed connection is noticed at once: far sooner than the 30 s stall
// time-out, which stays at its default here.
TEST_F(StalledQueueTest, DroppedDownloadIsGivenUpAtOnce) {
  ASSERT_TRUE(NextIsRecordedWithin("drop", 15000));
  EXPECT_TRUE(log_->Contains("VovivodE2V:", "request /dl/libcut.so closed before its reply, "
                                            "file given up"));
  EXPECT_FALSE(log_->Contains("VovivodE2V:", "file check stalled, moving on"));
  EXPECT_FALSE(Pending("libcut.so"));
}

// A connection that stays open but silent is given up by the time-out: its
// task is cancelled, so the server's late close (4 s after it went quiet)
// never reaches the update flow or disturbs the file worked on after it.
TEST_F(StalledQueueTest, SilentDownloadIsGivenUpByTheTimeOut) {
  CheckFile::SetStallSeconds(1);
  ASSERT_TRUE(NextIsRecordedWithin("hang", 20000));
  EXPECT_FALSE(Exists("libcut.so_new"));
  EXPECT_TRUE(log_->Contains("VovivodE2V:", "file check stalled, moving on"));
  EXPECT_FALSE(Pending("libcut.so"));
  EXPECT_FALSE(log_->Contains("VovivodE2V:", "request /dl/libcut.so closed before its reply"));
  EXPECT_FALSE(
      log_->Contains("VovivodE2V:", "task /dl/libcut.so closed before its reply was complete"));
  EXPECT_TRUE(Pending("libnext.so"));
}

// A server that sends one byte every 25 s is never silent for the 30 s
// idle time-out, yet would take hours: the rate floor (its period lowered
// to 2 s here) ends the transfer as a dropped one, reported, with no
// partial file left, and the queue reaches the next name. A check reply
// dripped the same way ends the same way.
TEST_F(StalledQueueTest, DrippingDownloadIsCutByTheRateFloor) {
  TCPLayer::SetRateFloor(g_RateFloorBytes, 2);
  ASSERT_TRUE(NextIsRecordedWithin("drip", 15000));
  ExpectCutGivenUpCleanly(4106);
  EXPECT_TRUE(log_->Contains("VovivodE2V:", "request /dl/libcut.so closed before its reply, "
                                            "file given up"));
  bool floorLine = false;
  for (const std::string& t : log_->Texts("VovivodE2V:"))
    floorLine |= t.find(" s, below 1024, closed") != std::string::npos;
  EXPECT_TRUE(floorLine);
}

TEST_F(StalledQueueTest, DrippingCheckReplyIsCutByTheRateFloor) {
  TCPLayer::SetRateFloor(g_RateFloorBytes, 2);
  ASSERT_TRUE(NextIsRecordedWithin("none", 15000, "", "\"check_fault\":\"drip\","));
  EXPECT_TRUE(WaitUntil([&] { return Reported(4106); }, 5000));
  EXPECT_EQ(0, Downloads("/dl/libcut.so"));
  EXPECT_FALSE(Exists("libcut.so_new"));
}

// The file-list reply that never comes: the update thread gives it up (at
// once when the connection closes, after the stall time-out when it stays
// silent) and serves the queue, without checks as there is no list.
class LostFileListTest : public StalledQueueTest {
 protected:
  // Answers whether a reported name was taken from the queue within `ms`.
  bool QueueServedWithin(const std::string& fault, int ms) {
    server_.reset(new UpdateServerProcess(
        root_, "{\"app_version\":\"2\",\"file_url\":\"http://127.0.0.1/check?c=1\",\"list_fault\":\"" +
                   fault + "\",\"files\":{\"libnext.so\":{\"version\":\"2\",\"text\":\"next\"}}}"));
    if (!server_->ok() || !StartModule()) return false;
    if (UpdateModuleSetVersion("libnext.so", "1") != 0) return false;
    return WaitUntil([&] { return log_->Contains(kTag, "recv libnext.so file check update request"); }, ms);
  }
  int Checks() const {
    int n = 0;
    for (const SeenRequest& r : server_->Requests()) n += r.path.find("so_name=") != std::string::npos;
    return n;
  }
  const char* kTag = "VovivodE2V:";
};

TEST_F(LostFileListTest, ClosedWithoutAReplyIsGivenUpAtOnce) {
  ASSERT_TRUE(QueueServedWithin("drop", 15000));
  EXPECT_TRUE(log_->Contains(kTag, "file list request closed without a reply"));
  EXPECT_TRUE(log_->Contains(kTag, "no file list, files are not checked"));
  EXPECT_FALSE(log_->Contains(kTag, "file list request stalled, moving on"));
  EXPECT_EQ(0, Checks());
}

// A file-list location that redirects to itself ends the list wait within
// a few hops instead of holding the update thread.
TEST_F(LostFileListTest, LoopingLocationEndsWithinAFewHops) {
  ASSERT_TRUE(QueueServedWithin("loop", 15000));
  EXPECT_TRUE(log_->Contains(kTag, "no file list, files are not checked"));
  EXPECT_TRUE(WaitUntil([&] { return Reported(43); }, 5000));
  int lists = 0;
  for (const SeenRequest& r : server_->Requests()) lists += r.path.compare(0, 2, "/?") == 0;
  EXPECT_EQ(6, lists);
  EXPECT_EQ(0, Checks());
}

TEST_F(LostFileListTest, DrippingServerIsCutByTheRateFloor) {
  TCPLayer::SetRateFloor(g_RateFloorBytes, 2);
  ASSERT_TRUE(QueueServedWithin("drip", 15000));
  EXPECT_TRUE(log_->Contains(kTag, "file list request closed without a reply"));
  EXPECT_TRUE(log_->Contains(kTag, "no file list, files are not checked"));
  EXPECT_EQ(0, Checks());
}

TEST_F(LostFileListTest, SilentServerIsGivenUpByTheTimeOut) {
  CheckFile::SetStallSeconds(1);
  ASSERT_TRUE(QueueServedWithin("hang", 15000));
  EXPECT_TRUE(log_->Contains(kTag, "file list request stalled, moving on"));
  EXPECT_EQ(0, Checks());
  // The request was cancelled: the server's close (3 s after the request)
  // goes unseen.
  usleep(3000000);
  EXPECT_FALSE(log_->Contains(kTag, "file list request closed without a reply"));
}

}  // namespace
