// A file whose download connection drops (or whose request never gets a
// reply) must not hold up the names queued behind it for ever.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>
#include <string>

#include "CheckFile.h"
#include "LocalInfo.h"
#include "LogCapture.h"
#include "StoreBytes.h"
#include "TimedEvent.h"
#include "UpdateModule.h"
#include "UpdateServerProcess.h"

namespace {

TEST(TimedEventTest, AutoResetAndTimeOut) {
  TimedEvent ev;
  ASSERT_EQ(0, ev.CreateEvent());
  EXPECT_EQ(ETIMEDOUT, ev.WaitForSingleObject(20));
  ev.SetEvent();
  ev.SetEvent();
  EXPECT_EQ(0, ev.WaitForSingleObject(20));
  EXPECT_EQ(ETIMEDOUT, ev.WaitForSingleObject(20));
  ev.SetEvent();
  EXPECT_EQ(0, ev.WaitForSingleObject());
  EXPECT_EQ(0, ev.CloseEvent());
}

TEST(StalledQueueTest, DroppedDownloadIsGivenUpAndTheNextNameChecked) {
  char tmpl[] = "/tmp/halyard-stall-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(tmpl));
  std::string root = tmpl, work = root + "/work";
  ASSERT_EQ(0, mkdir(work.c_str(), 0755));
  LogCapture log(root + "/module.log");
  {
    UpdateServerProcess server(
        root, "{\"app_version\":\"2\",\"file_url\":\"http://127.0.0.1/check?c=1\",\"files\":{"
              "\"libdrop.so\":{\"version\":\"2\",\"text\":\"" + std::string(100000, 'x') +
              "\",\"fault\":\"drop\"},\"libnext.so\":{\"version\":\"2\",\"text\":\"next\"}}}");
    ASSERT_TRUE(server.ok());
    CheckFile::SetStallSeconds(1);
    LocalInfo* info = new LocalInfo;
    info->appVersionName = "1.0";
    info->appVersionBuild = 7;
    info->updaterVersion = 3;
    info->serverHost = "127.0.0.1";
    info->serverPort = 80;
    info->hostHeader = "127.0.0.1";
    ASSERT_EQ(0, UpdateModuleInit(0, work.c_str(), info));
    ASSERT_EQ(0, UpdateModuleSetVersion("libdrop.so", "1"));
    ASSERT_EQ(0, UpdateModuleSetVersion("libnext.so", "1"));
    bool next = WaitUntil([&] {
      storebytes::Store st;
      if (!storebytes::Decode(storebytes::ReadFile(work + "/fileDesc.dat"), &st)) return false;
      for (const auto& r : st.records) {
        if (r.name == "libnext.so" && r.pending == 1) return true;
      }
      return false;
    });
    EXPECT_TRUE(next);
    EXPECT_TRUE(log.Contains("VovivodE2V:", "file check stalled, moving on"));
    EXPECT_EQ(0, UpdateModuleClose());
    CheckFile::SetStallSeconds(30);
  }
  std::string cmd = "rm -rf " + root;
  ASSERT_EQ(0, system(cmd.c_str()));
}

}  // namespace
