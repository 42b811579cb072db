// Whole update cycles through the exported functions of libhalyard.so
// against the test update server: file list, checks, downloads, digests,
// unpacking, the store on disk, the swap, and the reports that failures
// send to the statistics listener.

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "HalyardApi.h"
#include "LogCapture.h"
#include "MD5.h"
#include "StoreBytes.h"
#include "UpdateServerProcess.h"

namespace {

const char kTag[] = "VovivodE2V:";

std::string Md5Upper(const std::string& data) {
  MD5_CTX ctx;
  ctx.MD5Update(reinterpret_cast<const unsigned char*>(data.data()),
                static_cast<unsigned>(data.size()));
  unsigned char d[16];
  ctx.MD5Final(d);
  char hex[33];
  for (int i = 0; i < 16; ++i) snprintf(hex + 2 * i, 3, "%02X", d[i]);
  return hex;
}

// The statistics packet for `code` sent by a module whose application
// version name is "1.0".
std::string ReportHex(int code) {
  char c[9];
  snprintf(c, sizeof(c), "%02x%02x%02x%02x", code & 0xff, (code >> 8) & 0xff,
           (code >> 16) & 0xff, (code >> 24) & 0xff);
  return std::string("0000003100ab4130001f00020002001b13c2a6f10003") + "1d0c0400" + c +
         "1e0c0300312e30" + "1f0c08007570646174652e33";
}

int ThreadCount() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/task")) {
    while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
    closedir(d);
  }
  return n;
}

// The lookup through the exported function; "(null)" for a failed lookup.
std::string Lookup(const char* name) {
  char* out = SearchLoadFileIsUpdate(const_cast<char*>(name));
  if (out == nullptr) return "(null)";
  std::string s = out;
  free(out);
  return s;
}

class UpdateCycleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(MakeScratch("halyard-cycle", &root_, &work_));
    log_.reset(new LogCapture(root_ + "/module.log"));
  }
  void TearDown() override {
    CloseUpdateModule();
    server_.reset();
    log_.reset();
    ASSERT_TRUE(RemoveScratch(root_));
  }

  void Serve(const std::string& scenario, int listPort = 0) {
    server_.reset(new UpdateServerProcess(root_, scenario, listPort));
    ASSERT_TRUE(server_->ok());
  }

  int Init(int port = 80, const std::string& hostHeader = "update.example") {
    return InitUpdateModule(0, work_.c_str(), "1.0", 7, 100, "phone", "dev1", "m1", 4, 1, 19, 2,
                            3, "127.0.0.1", port, hostHeader.c_str());
  }

  std::string WorkFile(const std::string& name) const { return work_ + "/" + name; }
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat(WorkFile(name).c_str(), &st) == 0;
  }

  // The record for `name` on disk, when the store parses.
  bool StoredRecord(const std::string& name, storebytes::Record* out) const {
    storebytes::Store st;
    if (!storebytes::Decode(storebytes::ReadFile(WorkFile("fileDesc.dat")), &st)) return false;
    for (const storebytes::Record& r : st.records) {
      if (r.name == name) {
        *out = r;
        return true;
      }
    }
    return false;
  }
  bool IsPending(const std::string& name) const {
    storebytes::Record r;
    return StoredRecord(name, &r) && r.pending == 1;
  }

  int CountPaths(const std::string& prefix) const {
    int n = 0;
    for (const SeenRequest& r : server_->Requests()) n += r.path.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  int IndexOf(const std::string& needle) const {
    std::vector<SeenRequest> reqs = server_->Requests();
    for (size_t i = 0; i < reqs.size(); ++i) {
      if (reqs[i].path.find(needle) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  bool HasPacket(const std::string& hex) const {
    std::vector<std::string> p = server_->StatsPackets();
    return std::find(p.begin(), p.end(), hex) != p.end();
  }

  void WriteStore(const std::vector<storebytes::Record>& records, uint32_t build = 7) {
    storebytes::Store st;
    st.appVersionName = "1.0";
    st.appVersionBuild = build;
    st.records = records;
    storebytes::WriteFile(WorkFile("fileDesc.dat"), storebytes::Encode(st));
  }

  std::string root_, work_;
  std::unique_ptr<LogCapture> log_;
  std::unique_ptr<UpdateServerProcess> server_;
};

TEST_F(UpdateCycleTest, FirstRunDownloadsThenTheNextStartSwapsItIn) {
  const std::string content = "new foo library, version 1.1";
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libfoo.so":{"version":"1.1","text":"new foo library, version 1.1"}}})");

  // Before start-up every call is a harmless no-op.
  EXPECT_EQ("", Lookup("libfoo.so"));
  EXPECT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.0"));

  ASSERT_EQ(0, Init());
  EXPECT_EQ(0, Init(81, "ignored"));  // a second start changes nothing
  int threadsRunning = ThreadCount();
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.0"));
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libfoo.so"); }, kModuleWaitMs))
      << storebytes::ReadFile(root_ + "/server.log");
  // The store was not loaded at start-up: lookups fail until the next start.
  EXPECT_EQ("(null)", Lookup("libfoo.so"));

  std::vector<SeenRequest> reqs = server_->Requests();
  ASSERT_EQ(3u, reqs.size());
  EXPECT_EQ("/?os=1&os_version=19&platform=2&app_version_name=1.0&app_version_code=100"
            "&app_version_build=7&app_platform=3&device_type=phone&device_id=dev1&market_id=m1"
            "&updater_version=3&cgi_version=4",
            reqs[0].path);
  EXPECT_EQ("update.example", reqs[0].host);
  EXPECT_EQ("GET " + reqs[0].path + " HTTP/1.1", reqs[0].requestLine);
  EXPECT_EQ("/check?c=1&app_version_name=2.0&so_name=libfoo.so&so_ver=1.0", reqs[1].path);
  EXPECT_EQ("127.0.0.1", reqs[1].host);
  EXPECT_EQ("/dl/libfoo.so", reqs[2].path);
  EXPECT_EQ(80, reqs[2].localPort);

  storebytes::Store want;
  want.appVersionName = "1.0";
  want.appVersionBuild = 7;
  want.records.push_back({"libfoo.so", static_cast<uint32_t>(content.size()), 1, 0,
                          Md5Upper(content), "1.1", {}});
  EXPECT_EQ(storebytes::Encode(want), storebytes::ReadFile(WorkFile("fileDesc.dat")));
  EXPECT_EQ(content, storebytes::ReadFile(WorkFile("libfoo.so_new")));
  EXPECT_TRUE(log_->Contains(kTag, "file update success:libfoo.so"));
  EXPECT_TRUE(server_->StatsPackets().empty());
  ASSERT_EQ(0, CloseUpdateModule());
  // The module's three threads are joined. (Counted against the running
  // state: a sanitizer runtime may start a thread of its own on first use.
  // Under qemu-arm a joined thread's host thread may linger a moment.)
  EXPECT_TRUE(WaitUntil([&] { return ThreadCount() == threadsRunning - 3; }, 2000))
      << ThreadCount() << " threads, " << threadsRunning << " while running";

  // Second process start: the store is read and the download swapped in.
  ASSERT_EQ(0, Init());
  EXPECT_EQ(WorkFile("libfoo.so"), Lookup("libfoo.so"));
  EXPECT_EQ(content, storebytes::ReadFile(WorkFile("libfoo.so")));
  EXPECT_FALSE(Exists("libfoo.so_new"));
  struct stat before, after;
  ASSERT_EQ(0, stat(WorkFile("libfoo.so").c_str(), &before));
  EXPECT_EQ(WorkFile("libfoo.so"), Lookup("libfoo.so"));
  ASSERT_EQ(0, stat(WorkFile("libfoo.so").c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);

  // Now running 1.1: the server has nothing newer ("ret" -1).
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.1"));
  ASSERT_TRUE(WaitUntil([&] { return IndexOf("so_ver=1.1") >= 0; }, kModuleWaitMs));
  usleep(300000);
  EXPECT_EQ(1, CountPaths("/dl/"));
  storebytes::Record r;
  ASSERT_TRUE(StoredRecord("libfoo.so", &r));
  EXPECT_EQ(1u, r.installed);
}

TEST_F(UpdateCycleTest, ChunkedListZipChunkedCheckLowerCaseDigestAndTrickledRedirect) {
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1","list_chunked":true,
            "files":{"libzip.so":{"version":"2","text":"unzipped library bytes","zip":true,
                                  "lower_md5":true,"check_chunked":true},
                     "libplain.so":{"version":"2","text":")" + std::string(20000, 'p') + R"(",
                                    "redirect":"http://127.0.0.2/moved/libplain.so",
                                    "fault":"trickle"}}})",
        8080);
  // The file list comes from port 8080; checks and downloads go to port 80.
  ASSERT_EQ(0, Init(8080));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libzip.so", "1"));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libplain.so", "1"));
  ASSERT_TRUE(
      WaitUntil([&] { return IsPending("libzip.so") && IsPending("libplain.so"); }, kModuleWaitMs))
      << storebytes::ReadFile(root_ + "/server.log");

  EXPECT_EQ("unzipped library bytes", storebytes::ReadFile(WorkFile("libzip.so_new")));
  struct stat st;
  ASSERT_EQ(0, stat(WorkFile("libzip.so_new").c_str(), &st));
  EXPECT_EQ(0755u, st.st_mode & 0777);
  EXPECT_FALSE(Exists("libzip.so_new_unzip"));
  // The store describes the unpacked file, the one a swap puts in place.
  storebytes::Record zipped;
  ASSERT_TRUE(StoredRecord("libzip.so", &zipped));
  EXPECT_EQ(22u, zipped.size);
  EXPECT_EQ(Md5Upper("unzipped library bytes"), zipped.digest);
  // Arrived in many small pieces after the redirect.
  EXPECT_EQ(std::string(20000, 'p'), storebytes::ReadFile(WorkFile("libplain.so_new")));

  std::vector<SeenRequest> reqs = server_->Requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(8080, reqs[0].localPort);
  bool sawMoved = false;
  for (const SeenRequest& r : reqs) {
    if (r.path == "/moved/libplain.so") {
      sawMoved = true;
      EXPECT_EQ("127.0.0.2", r.localAddr);
      EXPECT_EQ("127.0.0.2", r.host);
      EXPECT_EQ(80, r.localPort);
    } else if (&r != &reqs[0]) {
      EXPECT_EQ(80, r.localPort) << r.path;
    }
  }
  EXPECT_TRUE(sawMoved);
  // One file at a time: the second check starts after the first download.
  EXPECT_LT(IndexOf("/dl/libzip.so"), IndexOf("so_name=libplain.so"));
  EXPECT_TRUE(server_->StatsPackets().empty());
}

// Chunked downloads (no "content-length:") arrive piece by piece with the
// framing taken out; the file holds the content, whatever chunk boundaries
// and end-marker look-alikes it contains.
TEST_F(UpdateCycleTest, ChunkedDownloadsAreDecoded) {
  // Content full of "0\r\n", so chunk content ends with the end marker.
  std::string big, want;  // JSON text, and the content it stands for
  for (int i = 0; i < 20000; ++i) {
    big += std::to_string(i) + "0\\r\\n";
    want += std::to_string(i) + "0\r\n";
  }
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libchunk.so":{"version":"2","text":")" + big + R"(","chunked":true},
                     "libzipchunk.so":{"version":"2","text":"zipped","zip":true,"chunked":true}}})");
  ASSERT_EQ(0, Init());
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libchunk.so", "1"));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libzipchunk.so", "1"));
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libchunk.so") && IsPending("libzipchunk.so"); },
                        kModuleWaitMs))
      << storebytes::ReadFile(root_ + "/server.log");
  EXPECT_EQ(want, storebytes::ReadFile(WorkFile("libchunk.so_new")));
  EXPECT_EQ("zipped", storebytes::ReadFile(WorkFile("libzipchunk.so_new")));
  storebytes::Record r;
  ASSERT_TRUE(StoredRecord("libchunk.so", &r));
  EXPECT_EQ(want.size(), r.size);
  EXPECT_EQ(Md5Upper(want), r.digest);
  EXPECT_TRUE(server_->StatsPackets().empty());
}

TEST_F(UpdateCycleTest, FailuresAreReportedAndTheQueueMovesOn) {
  WriteStore({{"libbadver.so", 0, 0, 0, "", "1.0", {"1.1"}},
              {"libmd5.so", 0, 0, 0, "", "1.0", {}},
              {"libjunk.so", 0, 0, 0, "", "1.0", {}},
              {"libevil.so", 0, 0, 0, "", "1.0", {}},
              {"libhuge.so", 0, 0, 0, "", "1.0", {}},
              {"libbomb.so", 0, 0, 0, "", "1.0", {}},
              {"libnext.so", 0, 0, 0, "", "1.0", {}}});
  // A check reply beyond the 64 KiB a message reply may have.
  std::string huge = "RBOutputJson=" + std::string(70000, ' ');
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libbadver.so":{"version":"1.1","text":"x"},
                     "libmd5.so":{"version":"1.1","text":"y",
                                  "md5":"00000000000000000000000000000000"},
                     "libjunk.so":{"check_raw":"RBOutputJson=this is not json"},
                     "libevil.so":{"version":"1.1","text":"z","so_name":"../evil.so"},
                     "libhuge.so":{"check_raw":")" + huge + R"("},
                     "libbomb.so":{"version":"1.1","zeros":8388608,"zip":true},
                     "libnext.so":{"version":"1.1","text":"next one"}}})");
  ASSERT_EQ(0, Init());
  for (const char* name : {"libbadver.so", "libmd5.so", "libjunk.so", "libevil.so", "libhuge.so",
                           "libbomb.so", "libnext.so"})
    ASSERT_EQ(0, SetCurrentAPKFileVersion(name, "1.0"));
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libnext.so"); }, kModuleWaitMs))
      << storebytes::ReadFile(root_ + "/server.log");
  ASSERT_TRUE(WaitUntil([&] { return server_->StatsPackets().size() >= 6; }, kModuleWaitMs));

  EXPECT_TRUE(HasPacket(ReportHex(40))) << "bad version";
  EXPECT_TRUE(HasPacket(ReportHex(33))) << "digest mismatch";
  EXPECT_TRUE(HasPacket(ReportHex(23))) << "garbage reply";
  EXPECT_TRUE(HasPacket(ReportHex(39))) << "unsafe name";
  EXPECT_TRUE(HasPacket(ReportHex(4105))) << "reply too large";
  EXPECT_TRUE(HasPacket(ReportHex(28675))) << "zip bomb";
  EXPECT_EQ(6u, server_->StatsPackets().size());
  EXPECT_FALSE(IsPending("libbomb.so"));
  EXPECT_FALSE(Exists("libbomb.so_new_unzip"));
  EXPECT_FALSE(Exists("libbomb.so_new"));
  EXPECT_FALSE(Exists("libmd5.so_new"));
  EXPECT_EQ(0, CountPaths("/dl/libbadver.so"));
  EXPECT_EQ(0, CountPaths("/dl/libevil.so"));
  struct stat st;
  EXPECT_NE(0, stat((root_ + "/evil.so_new").c_str(), &st));
  EXPECT_NE(0, stat((root_ + "/evil.so").c_str(), &st));
  EXPECT_FALSE(IsPending("libmd5.so"));
  storebytes::Record r;
  ASSERT_TRUE(StoredRecord("libbadver.so", &r));
  EXPECT_EQ((std::vector<std::string>{"1.1"}), r.bad);
}

TEST_F(UpdateCycleTest, DroppedDownloadNeverReplacesTheFileInUse) {
  WriteStore({{"libdrop.so", 3, 0, 1, "", "1.0", {}}});
  storebytes::WriteFile(WorkFile("libdrop.so"), "old");
  std::string big(200000, 'd');
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libdrop.so":{"version":"1.1","text":")" + big + R"(","fault":"drop"}}})");
  ASSERT_EQ(0, Init());
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libdrop.so", "1.0"));
  ASSERT_TRUE(WaitUntil([&] { return CountPaths("/dl/libdrop.so") == 1; }, kModuleWaitMs));
  usleep(500000);
  EXPECT_EQ(WorkFile("libdrop.so"), Lookup("libdrop.so"));
  EXPECT_EQ("old", storebytes::ReadFile(WorkFile("libdrop.so")));
  EXPECT_FALSE(IsPending("libdrop.so"));
  EXPECT_FALSE(Exists("libdrop.so_new"));
  ASSERT_EQ(0, CloseUpdateModule());
  // Nor at the next start.
  ASSERT_EQ(0, Init());
  EXPECT_EQ(WorkFile("libdrop.so"), Lookup("libdrop.so"));
  EXPECT_EQ("old", storebytes::ReadFile(WorkFile("libdrop.so")));
}

// The bytes checked against a file's digest are recorded and swapped in
// under that file's name, whatever the download URL (or a CDN redirect)
// ends with; another file's stale "_new" is never taken for them.
TEST_F(UpdateCycleTest, DownloadsAreRecordedUnderTheNameTheyWereCheckedFor) {
  WriteStore({{"liba.so", 0, 0, 0, "", "1.0", {}},
              {"libb.so", 0, 0, 0, "", "1.0", {}},
              {"libcdn.so", 0, 0, 0, "", "1.0", {}}});
  storebytes::WriteFile(WorkFile("libb.so"), "own b");
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"liba.so":{"version":"1.1","text":"a bytes","url":"http://127.0.0.1/pub/libb.so",
                                "serve_at":"/pub/libb.so"},
                     "libcdn.so":{"version":"1.1","text":"cdn bytes",
                                  "redirect":"http://127.0.0.2/cdn/abc123?sig=1",
                                  "serve_at":"/cdn/abc123?sig=1"}}})");
  ASSERT_EQ(0, Init());
  // Left by an earlier download of libb.so that was cut off.
  storebytes::WriteFile(WorkFile("libb.so_new"), "stale partial b");
  ASSERT_EQ(0, SetCurrentAPKFileVersion("liba.so", "1.0"));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libcdn.so", "1.0"));
  ASSERT_TRUE(
      WaitUntil([&] { return IsPending("liba.so") && IsPending("libcdn.so"); }, kModuleWaitMs))
      << storebytes::ReadFile(root_ + "/server.log");
  EXPECT_EQ(1, CountPaths("/cdn/abc123?sig=1"));
  EXPECT_FALSE(IsPending("libb.so"));
  EXPECT_TRUE(server_->StatsPackets().empty());
  ASSERT_EQ(0, CloseUpdateModule());

  ASSERT_EQ(0, Init());
  EXPECT_EQ(WorkFile("liba.so"), Lookup("liba.so"));
  EXPECT_EQ("a bytes", storebytes::ReadFile(WorkFile("liba.so")));
  EXPECT_EQ(WorkFile("libcdn.so"), Lookup("libcdn.so"));
  EXPECT_EQ("cdn bytes", storebytes::ReadFile(WorkFile("libcdn.so")));
  EXPECT_EQ("", Lookup("libb.so"));
  EXPECT_EQ("own b", storebytes::ReadFile(WorkFile("libb.so")));
  EXPECT_FALSE(Exists("libb.so_new"));
}

// A check reply naming a file the application never reported, or giving a
// URL that would split the request, is refused before anything is created
// or sent.
TEST_F(UpdateCycleTest, UnknownNamesAndSplittingUrlsCreateAndSendNothing) {
  WriteStore({{"libcrlf.so", 0, 0, 0, "", "1.0", {}},
              {"libstray.so", 0, 0, 0, "", "1.0", {}},
              {"libnext.so", 0, 0, 0, "", "1.0", {}}});
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libcrlf.so":{"version":"1.1","text":"c",
                                   "url":"http://127.0.0.1/dl/libcrlf.so\r\nX-Injected: 1\r\n\r\nGET /dl/libnext.so"},
                     "libstray.so":{"version":"1.1","text":"s","so_name":"libother.so"},
                     "libnext.so":{"version":"1.1","text":"next one"}}})");
  ASSERT_EQ(0, Init());
  for (const char* name : {"libcrlf.so", "libstray.so", "libnext.so"})
    ASSERT_EQ(0, SetCurrentAPKFileVersion(name, "1.0"));
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libnext.so"); }, kModuleWaitMs));
  ASSERT_TRUE(WaitUntil([&] { return server_->StatsPackets().size() >= 2; }, kModuleWaitMs));
  EXPECT_TRUE(HasPacket(ReportHex(2))) << "url with CR/LF";
  EXPECT_TRUE(HasPacket(ReportHex(28))) << "name not reported";
  EXPECT_EQ(0, CountPaths("/dl/libcrlf.so"));
  EXPECT_EQ(1, CountPaths("/dl/libnext.so"));
  EXPECT_EQ(std::string::npos, storebytes::ReadFile(root_ + "/server.log").find("X-Injected"));
  for (const char* name : {"libcrlf.so_new", "libother.so_new", "libstray.so_new"})
    EXPECT_FALSE(Exists(name)) << name;
}

// What a power loss or a full disk leaves of the store: each is taken as no
// store. Its bytes are kept aside, one line is logged, nothing recorded in
// it is used (its pending file is not swapped in), and the cycle runs and
// writes a fresh store that the next start uses.
TEST_F(UpdateCycleTest, DamagedStoresAreSetAsideAndTheCycleRuns) {
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libfoo.so":{"version":"1.1","text":"foo"}}})");
  storebytes::Store st;
  st.appVersionName = "1.0";
  st.appVersionBuild = 7;
  st.records = {{"libfoo.so", 3, 1, 0, Md5Upper("bad"), "1.1", {}}};
  std::string whole = storebytes::Encode(st);
  std::string wrongTag = whole;
  wrongTag.replace(0, 4, "ZPLX");
  const std::pair<const char*, std::string> damaged[] = {
      {"empty", ""},
      {"zeros", std::string(4096, '\0')},
      {"3 bytes", "ZPL"},
      {"wrong tag", wrongTag},
      {"cut short", whole.substr(0, whole.size() - 5)},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.first);
    ASSERT_EQ(0, system(("rm -rf " + work_ + "/*").c_str()));
    storebytes::WriteFile(WorkFile("fileDesc.dat"), d.second);
    storebytes::WriteFile(WorkFile("libfoo.so_new"), "bad");
    log_->Clear();
    ASSERT_EQ(0, Init());
    int lines = 0;
    for (const std::string& t : log_->Texts(kTag)) lines += t.find("config file unreadable") == 0;
    EXPECT_EQ(1, lines);
    EXPECT_TRUE(Exists("fileDesc.dat.damaged"));
    EXPECT_EQ(d.second, storebytes::ReadFile(WorkFile("fileDesc.dat.damaged")));
    EXPECT_EQ("(null)", Lookup("libfoo.so"));  // nothing swapped in
    ASSERT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.0"));
    ASSERT_TRUE(WaitUntil([&] { return IsPending("libfoo.so"); }, kModuleWaitMs));
    ASSERT_EQ(0, CloseUpdateModule());
    ASSERT_EQ(0, Init());
    EXPECT_EQ(WorkFile("libfoo.so"), Lookup("libfoo.so"));
    EXPECT_EQ("foo", storebytes::ReadFile(WorkFile("libfoo.so")));
    ASSERT_EQ(0, CloseUpdateModule());
  }
}

// A start that fails leaves nothing started: later calls answer as before
// any start, and the next start runs the whole module.
TEST_F(UpdateCycleTest, FailedStartLeavesNothingHalfStarted) {
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libfoo.so":{"version":"1.1","text":"foo"}}})");
  int threadsBefore = ThreadCount();
  std::string tooLong = "/tmp/" + std::string(300, 'd');
  EXPECT_EQ(2, InitUpdateModule(0, tooLong.c_str(), "1.0", 7, 100, "phone", "dev1", "m1", 4, 1,
                                19, 2, 3, "127.0.0.1", 80, "update.example"));
  EXPECT_EQ(threadsBefore, ThreadCount());
  EXPECT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.0"));
  EXPECT_EQ("", Lookup("libfoo.so"));
  ASSERT_EQ(0, Init());
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.0"));
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libfoo.so"); }, kModuleWaitMs));
}

TEST_F(UpdateCycleTest, StoresOfOtherBuilds) {
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libfoo.so":{"version":"1.1","text":"foo"}}})");
  WriteStore({{"libold.so", 0, 0, 0, "", "0.1", {}}}, 6);
  ASSERT_EQ(0, Init());
  EXPECT_TRUE(log_->Contains(kTag,
                             "本地配置文件中app版本号不匹配,localConfig.appVersion=1.0,current "
                             "appver=1.0,localConfig.appVersionBuild=6,current appverBuild=7"));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libfoo.so", "1.0"));
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libfoo.so"); }, kModuleWaitMs));
  storebytes::Store st;
  ASSERT_TRUE(storebytes::Decode(storebytes::ReadFile(WorkFile("fileDesc.dat")), &st));
  EXPECT_EQ(7u, st.appVersionBuild);
  ASSERT_EQ(1u, st.records.size());
  ASSERT_EQ(0, CloseUpdateModule());

  // Closing twice, or without a start, is harmless; a restart works.
  EXPECT_EQ(0, CloseUpdateModule());
  ASSERT_EQ(0, Init());
  EXPECT_EQ(WorkFile("libfoo.so"), Lookup("libfoo.so"));
}

// Closing while an archive is being unpacked does not wait for the rest of
// it. The unpacked entry goes into a pipe that the test drains slowly (a
// slow disk), so the unpacking is certainly still running when the module
// is closed: left alone it would take about five seconds.
TEST_F(UpdateCycleTest, CloseInterruptsAnUnpacking) {
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libbig.so":{"version":"2","sparse":16777216,"zip":true}}})");
  std::string fifo = WorkFile("libbig.so_new_unzip");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_LE(0, fd);
  std::atomic<size_t> got{0};
  std::atomic<bool> done{false};
  std::thread reader([&] {
    char buf[16384];
    bool writerSeen = false;
    while (!done) {
      ssize_t n = read(fd, buf, sizeof(buf));
      if (n > 0) {
        got += static_cast<size_t>(n);
        writerSeen = true;
      } else if (n == 0 && writerSeen) {
        break;
      }
      usleep(5000);
    }
  });

  ASSERT_EQ(0, Init());
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libbig.so", "1"));
  bool unpacking = WaitUntil([&] { return got >= 256 * 1024; }, 60000);
  int64_t start = MonotonicMs();
  EXPECT_EQ(0, CloseUpdateModule());
  int64_t took = MonotonicMs() - start;
  done = true;
  reader.join();
  close(fd);
  ASSERT_TRUE(unpacking) << storebytes::ReadFile(root_ + "/server.log");
  // The aim is well under 100 ms; the bound is generous for loaded machines.
  RecordProperty("close_ms", static_cast<int>(took));
  EXPECT_LT(took, 1500);
  EXPECT_LT(got, 16u << 20);
  EXPECT_TRUE(log_->Contains(kTag, "unzip of " + WorkFile("libbig.so_new") + " stopped by close"));
  EXPECT_FALSE(Exists("libbig.so_new_unzip"));
  EXPECT_FALSE(IsPending("libbig.so"));
  EXPECT_TRUE(server_->StatsPackets().empty());
}

// A request repeated within one run (the same file reported twice) gets its
// own reply: the first check's record is gone once that check is over.
TEST_F(UpdateCycleTest, RepeatedCheckOfOneFileIsAnsweredEachTime) {
  WriteStore({{"libsame.so", 0, 0, 0, "", "2", {}}, {"libnext.so", 0, 0, 0, "", "1", {}}});
  Serve(R"({"app_version":"2.0","file_url":"http://127.0.0.1/check?c=1",
            "files":{"libsame.so":{"version":"2","text":"same"},
                     "libnext.so":{"version":"2","text":"next"}}})");
  ASSERT_EQ(0, Init());
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libsame.so", "2"));
  ASSERT_TRUE(
      WaitUntil([&] { return log_->Contains(kTag, "recv libsame.so file check update request"); },
                kModuleWaitMs));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libsame.so", "2"));
  ASSERT_EQ(0, SetCurrentAPKFileVersion("libnext.so", "1"));
  // Well inside the 30 s after which a check without an answer is dropped.
  ASSERT_TRUE(WaitUntil([&] { return IsPending("libnext.so"); }, 15000))
      << storebytes::ReadFile(root_ + "/server.log");
  EXPECT_EQ(2, CountPaths("/check?c=1&app_version_name=2.0&so_name=libsame.so&so_ver=2"));
  EXPECT_TRUE(server_->StatsPackets().empty());
}

}  // namespace
