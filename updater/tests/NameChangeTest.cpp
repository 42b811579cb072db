// The file-check host's name answer changes while the module runs: the
// module follows it once the old answer has expired, and at once when the
// old address could not be connected to.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>

#include "LocalModule.h"
#include "LogCapture.h"
#include "StoreBytes.h"
#include "UpdateModule.h"
#include "UpdateServerProcess.h"
#include "net/DNSManager.h"
#include "net/Globals.h"

namespace {

// "check.test" answers 127.0.0.N (the server listens on every loopback
// address); N = 0 answers 10.255.255.1, which the test's network namespace
// cannot reach (its connect fails at once). Other names resolve as usual.
std::atomic<int> g_checkHost{2};

struct hostent* CheckHostResolver(const char* name) {
  if (strcmp(name, "check.test") != 0) return gethostbyname(name);
  static struct in_addr address;
  static char* list[2] = {reinterpret_cast<char*>(&address), nullptr};
  static struct hostent answer;
  int n = g_checkHost;
  std::string text = n == 0 ? "10.255.255.1" : "127.0.0." + std::to_string(n);
  inet_pton(AF_INET, text.c_str(), &address);
  memset(&answer, 0, sizeof(answer));
  answer.h_addrtype = AF_INET;
  answer.h_length = 4;
  answer.h_addr_list = list;
  return &answer;
}

class NameChangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeScratch("halyard-name", &root_, &work_));
    log_.reset(new LogCapture(root_ + "/module.log"));
    DNSManager::ClearCache();
    g_checkHost = 2;
    DNSManager::SetResolver(&CheckHostResolver);
  }
  void TearDown() override {
    UpdateModuleClose();
    DNSManager::SetResolver(nullptr);
    DNSManager::SetLifetimeSeconds(g_NameLifetimeSeconds);
    DNSManager::ClearCache();
    server_.reset();
    log_.reset();
    ASSERT_TRUE(RemoveScratch(root_));
  }

  bool StartModule() { return StartLocalModule(work_); }
  bool Pending(const std::string& name) { return StorePending(work_, name); }
  // Where the check of `name` reached the server ("" when it did not).
  std::string CheckReached(const std::string& name) {
    std::string where;
    for (const SeenRequest& r : server_->Requests()) {
      if (r.path.find("so_name=" + name + "&") != std::string::npos) where = r.localAddr;
    }
    return where;
  }
  // Reports `name` and waits until its download is recorded.
  bool Updated(const std::string& name) {
    return UpdateModuleSetVersion(name.c_str(), "1") == 0 &&
           WaitUntil([&] { return Pending(name); }, kModuleWaitMs);
  }

  std::string root_, work_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<UpdateServerProcess> server_;
};

TEST_F(NameChangeTest, ModuleFollowsAChangedAnswer) {
  server_.reset(new UpdateServerProcess(
      root_, R"({"app_version":"2","file_url":"http://check.test/check?c=1","files":{
                 "liba.so":{"version":"2","text":"a"},"libb.so":{"version":"2","text":"b"},
                 "libc.so":{"version":"2","text":"c"}}})"));
  ASSERT_TRUE(server_->ok());
  ASSERT_TRUE(StartModule());
  ASSERT_TRUE(Updated("liba.so"));
  EXPECT_EQ("127.0.0.2", CheckReached("liba.so"));

  // The answer changes; the old one expires (its lifetime lowered to 1 s).
  DNSManager::SetLifetimeSeconds(1);
  g_checkHost = 3;
  usleep(1200 * 1000);
  ASSERT_TRUE(Updated("libb.so"));
  EXPECT_EQ("127.0.0.3", CheckReached("libb.so"));

  // A fresh answer that cannot be reached is dropped at the failed connect:
  // the next check looks the name up again, long before any expiry.
  g_checkHost = 0;
  usleep(1200 * 1000);
  ASSERT_EQ(0, UpdateModuleSetVersion("libc.so", "1"));
  ASSERT_TRUE(WaitUntil(
      [&] {
        return log_->Contains("VovivodE2V:",
                              "dns answer 10.255.255.1 for check.test forgotten after a failed "
                              "connect");
      },
      kModuleWaitMs));
  DNSManager::SetLifetimeSeconds(g_NameLifetimeSeconds);
  g_checkHost = 4;
  ASSERT_TRUE(Updated("libc.so"));
  EXPECT_EQ("127.0.0.4", CheckReached("libc.so"));
}

}  // namespace
