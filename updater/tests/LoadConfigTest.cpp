// The local store: start-up cases, version reports, the swap and the file
// layout written to disk.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "HandsetSandbox.h"
#include "LoadConfig.h"
#include "LocalInfo.h"
#include "LogCapture.h"
#include "StoreBytes.h"

namespace {

// MD5 of "new", the download the pending records below vouch for.
const char kNewDigest[] = "22AF645D1859CB5CA6DA0C484F1F37EA";

const char kTag[] = "VovivodE2V:";

class LoadConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/halyard-store-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = std::string(tmpl) + "/";
    log_.reset(new LogCapture(dir_ + "log.txt"));
    info_.appVersionName = "1.0";
    info_.appVersionBuild = 7;
  }
  void TearDown() override {
    LoadConfig::ReleaseInstance();
    log_.reset();
    std::string cmd = "rm -rf " + dir_;
    ASSERT_EQ(0, system(cmd.c_str()));
  }

  int Start() {
    LoadConfig::ReleaseInstance();
    return LoadConfig::CreateInstance()->InitLoadConfig(dir_.c_str(), &info_);
  }
  LoadConfig* store() { return LoadConfig::GetInstance(); }
  std::string StorePath() const { return dir_ + "fileDesc.dat"; }
  bool Exists(const std::string& name) const {
    struct stat st;
    return stat((dir_ + name).c_str(), &st) == 0;
  }
  storebytes::Store OnDisk() {
    storebytes::Store st;
    EXPECT_TRUE(storebytes::Decode(storebytes::ReadFile(StorePath()), &st));
    return st;
  }
  storebytes::Store Current() const {
    storebytes::Store st;
    st.appVersionName = "1.0";
    st.appVersionBuild = 7;
    return st;
  }

  std::string dir_;
  LocalInfo info_;
  std::unique_ptr<LogCapture> log_;
};

TEST_F(LoadConfigTest, NoStoreCreatesRecordsFromReportsAndWritesTheLayout) {
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());
  bool check = false;
  ASSERT_EQ(0, store()->SetCurrentAPKFileVersion("libfoo.so", "1.0", &check));
  EXPECT_TRUE(check);
  // Reported twice: still one record.
  ASSERT_EQ(0, store()->SetCurrentAPKFileVersion("libfoo.so", "1.0", &check));
  EXPECT_TRUE(log_->Contains(kTag, "config file load failed \r\n"));
  char out[256] = "x";
  EXPECT_EQ(34, store()->CheckFileIsUpdate("libfoo.so", out));
  EXPECT_TRUE(log_->Contains(kTag, "have not update"));

  ASSERT_EQ(0, store()->SetFileInfo("libfoo.so", 1234, "0123456789ABCDEF0123456789ABCDEF", "1.1"));
  ASSERT_EQ(0, store()->UpdateConfigFile());
  storebytes::Store want = Current();
  storebytes::Record r;
  r.name = "libfoo.so";
  r.size = 1234;
  r.pending = 1;
  r.digest = "0123456789ABCDEF0123456789ABCDEF";
  r.version = "1.1";
  want.records.push_back(r);
  EXPECT_EQ(storebytes::Encode(want), storebytes::ReadFile(StorePath()));
  struct stat st;
  ASSERT_EQ(0, stat(StorePath().c_str(), &st));
  EXPECT_FALSE(Exists("fileDesc.dat.tmp"));
}

TEST_F(LoadConfigTest, ForeignOrBrokenStoresAtStartUp) {
  storebytes::Store other = Current();
  other.appVersionBuild = 6;
  other.records.push_back({"libfoo.so", 0, 0, 0, "", "0.9", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(other));
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());
  EXPECT_TRUE(log_->Contains(kTag,
                             "本地配置文件中app版本号不匹配,localConfig.appVersion=1.0,current "
                             "appver=1.0,localConfig.appVersionBuild=6,current appverBuild=7"));
  bool check = false;
  ASSERT_EQ(0, store()->SetCurrentAPKFileVersion("libbar.so", "2.0", &check));
  ASSERT_EQ(0, store()->UpdateConfigFile());
  storebytes::Store now = OnDisk();
  EXPECT_EQ(7u, now.appVersionBuild);
  ASSERT_EQ(1u, now.records.size());
  EXPECT_EQ("libbar.so", now.records[0].name);

  storebytes::Store older = Current();
  older.updaterVersion = 2;
  storebytes::WriteFile(StorePath(), storebytes::Encode(older));
  ASSERT_EQ(0, Start());
  EXPECT_TRUE(log_->Contains(kTag, "引导文件版本错误"));

  // A bad tag, or shorter than it says: damaged, set aside, not used; a
  // second damaged store replaces the first copy.
  std::string bad = storebytes::Encode(Current());
  bad[0] = 'X';
  storebytes::WriteFile(StorePath(), bad);
  EXPECT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());
  EXPECT_EQ(bad, storebytes::ReadFile(StorePath() + ".damaged"));
  std::string cut = storebytes::Encode(Current());
  cut = cut.substr(0, cut.size() - 3);
  storebytes::WriteFile(StorePath(), cut);
  EXPECT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());
  EXPECT_EQ(cut, storebytes::ReadFile(StorePath() + ".damaged"));
  EXPECT_EQ("", storebytes::ReadFile(StorePath()));
}

TEST_F(LoadConfigTest, StoresThatRunPastTheirLengthOrHoldLongTextsAreIgnored) {
  storebytes::Store st = Current();
  st.records.push_back({std::string(300, 'n'), 0, 0, 0, "", "1", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());

  // A record count larger than the records present.
  std::string bytes = storebytes::Encode(Current());
  bytes[144] = 5;
  storebytes::WriteFile(StorePath(), bytes);
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());

  // An absurd stated length is never allocated.
  bytes = storebytes::Encode(Current());
  bytes[7] = 0x7f;
  storebytes::WriteFile(StorePath(), bytes);
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());
}

TEST_F(LoadConfigTest, VersionReportsAgainstALoadedStore) {
  storebytes::Store st = Current();
  st.records.push_back({"libfoo.so", 10, 0, 1, "", "1.0", {"0.8"}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  ASSERT_EQ(0, Start());
  ASSERT_TRUE(store()->IsLoaded());

  bool check = false;
  EXPECT_EQ(0, store()->SetCurrentAPKFileVersion("libfoo.so", "1.0", &check));
  EXPECT_TRUE(check);
  EXPECT_EQ(28, store()->SetCurrentAPKFileVersion("libother.so", "1.0", &check));
  EXPECT_FALSE(check);
  EXPECT_EQ(37, store()->SetCurrentAPKFileVersion("libfoo.so", "0.9", &check));
  EXPECT_FALSE(check);
  storebytes::Store now = OnDisk();
  ASSERT_EQ(1u, now.records.size());
  EXPECT_EQ("0.9", now.records[0].version);
  EXPECT_EQ(0u, now.records[0].installed);
  EXPECT_EQ((std::vector<std::string>{"0.8", "1.0"}), now.records[0].bad);

  std::vector<std::string> bad;
  EXPECT_EQ(0, store()->GetFileErrorVersion("libfoo.so", &bad));
  EXPECT_EQ(2u, bad.size());
  EXPECT_EQ(2, store()->SetCurrentAPKFileVersion("libfoo.so", std::string(256, 'v').c_str(),
                                                 &check));
}

TEST_F(LoadConfigTest, PendingDownloadIsSwappedInOnceAndMissingFilesAnswer38) {
  storebytes::Store st = Current();
  st.records.push_back({"libfoo.so", 3, 1, 0, kNewDigest, "1.1", {}});
  st.records.push_back({"libgone.so", 3, 0, 1, "", "1.1", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  storebytes::WriteFile(dir_ + "libfoo.so", "old");
  storebytes::WriteFile(dir_ + "libfoo.so_new", "new");
  ASSERT_EQ(0, Start());

  char out[256] = {0};
  ASSERT_EQ(0, store()->CheckFileIsUpdate("libfoo.so", out));
  EXPECT_EQ(dir_ + "libfoo.so", out);
  EXPECT_EQ("new", storebytes::ReadFile(dir_ + "libfoo.so"));
  EXPECT_FALSE(Exists("libfoo.so_new"));
  EXPECT_FALSE(Exists("libfoo.so_delete"));
  storebytes::Store now = OnDisk();
  EXPECT_EQ(0u, now.records[0].pending);
  EXPECT_EQ(1u, now.records[0].installed);

  struct stat before, after;
  ASSERT_EQ(0, stat(out, &before));
  char again[256] = {0};
  ASSERT_EQ(0, store()->CheckFileIsUpdate("libfoo.so", again));
  EXPECT_STREQ(out, again);
  ASSERT_EQ(0, stat(again, &after));
  EXPECT_EQ(before.st_ino, after.st_ino);

  char gone[256] = {0};
  EXPECT_EQ(38, store()->CheckFileIsUpdate("libgone.so", gone));
  EXPECT_TRUE(log_->Contains(kTag, "file not exist " + dir_ + "libgone.so up"));
  EXPECT_EQ(0, store()->CheckFileIsUpdate("libgone.so", gone));
  EXPECT_STREQ("", gone);
  EXPECT_EQ(28, store()->CheckFileIsUpdate("libnone.so", gone));
}

// What a crash between the steps of a swap leaves: "_new" already renamed
// into place (completed, as the file is the verified one), or files that
// are not the verified download (the application's own file is used, and
// the downloaded version does not become a bad one).
TEST_F(LoadConfigTest, SwapsCutShortAreCompletedOrUndoneAtStartUp) {
  const std::string fresh = "verified new library";
  const std::string digest = "B1FEC007A2A0899E3CA484EA76500BC7";  // its MD5
  storebytes::Store st = Current();
  st.records.push_back({"libdone.so", static_cast<uint32_t>(fresh.size()), 1, 0, digest, "1.1", {}});
  st.records.push_back({"libodd.so", static_cast<uint32_t>(fresh.size()), 1, 0, digest, "1.1",
                        {"0.9"}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  storebytes::WriteFile(dir_ + "libdone.so", fresh);
  storebytes::WriteFile(dir_ + "libdone.so_delete", "old");
  storebytes::WriteFile(dir_ + "libodd.so", "not what was verified");
  ASSERT_EQ(0, Start());

  storebytes::Store now = OnDisk();
  EXPECT_EQ(0u, now.records[0].pending);
  EXPECT_EQ(1u, now.records[0].installed);
  EXPECT_EQ("1.1", now.records[0].version);
  EXPECT_FALSE(Exists("libdone.so_delete"));
  EXPECT_EQ(0u, now.records[1].pending);
  EXPECT_EQ(0u, now.records[1].installed);
  EXPECT_EQ("", now.records[1].version);

  char out[256] = {0};
  ASSERT_EQ(0, store()->CheckFileIsUpdate("libdone.so", out));
  EXPECT_EQ(dir_ + "libdone.so", out);
  ASSERT_EQ(0, store()->CheckFileIsUpdate("libodd.so", out));
  EXPECT_STREQ("", out);
  // Running the new version, or the own one: a check either way, and no
  // version becomes bad.
  bool check = false;
  EXPECT_EQ(0, store()->SetCurrentAPKFileVersion("libdone.so", "1.1", &check));
  EXPECT_TRUE(check);
  check = false;
  EXPECT_EQ(0, store()->SetCurrentAPKFileVersion("libodd.so", "1.0", &check));
  EXPECT_TRUE(check);
  now = OnDisk();
  EXPECT_EQ("1.0", now.records[1].version);
  EXPECT_EQ((std::vector<std::string>{"0.9"}), now.records[1].bad);
  EXPECT_TRUE(now.records[0].bad.empty());
}

// A build with publisher keys keeps, per file, the sequence of the last
// signed offer: through restarts, never lowered, in a trailer only such a
// store has, so a store without signed offers is the same bytes as ever.
TEST_F(LoadConfigTest, SignedOfferSequencesPersistAndNeverGoDown) {
  storebytes::Store st = Current();
  st.records.push_back({"liba.so", 0, 0, 0, "", "1.0", {}});
  st.records.push_back({"libb.so", 0, 0, 0, "", "2.0", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  ASSERT_EQ(0, Start());
  ASSERT_TRUE(store()->IsLoaded());
  uint64_t seq = 99;
  ASSERT_EQ(0, store()->GetFileSequence("liba.so", &seq));
  EXPECT_EQ(0u, seq);
  EXPECT_EQ(28, store()->GetFileSequence("libc.so", &seq));

  ASSERT_EQ(0, store()->SetFileInfo("libb.so", 3, kNewDigest, "2.1", 5));
  ASSERT_EQ(0, store()->UpdateConfigFile());
  st.records[1] = {"libb.so", 3, 1, 0, kNewDigest, "2.1", {}, 5};
  EXPECT_EQ(storebytes::Encode(st), storebytes::ReadFile(StorePath()));

  // An older sequence (a pulled release published badly) never lowers it.
  ASSERT_EQ(0, store()->SetFileInfo("libb.so", 3, kNewDigest, "2.0", 4));
  ASSERT_EQ(0, store()->UpdateConfigFile());
  ASSERT_EQ(0, Start());
  ASSERT_TRUE(store()->IsLoaded());
  ASSERT_EQ(0, store()->GetFileSequence("libb.so", &seq));
  EXPECT_EQ(5u, seq);
  // Its "_new" file is gone, so the record fell back to the application's
  // own file at that start: the sequence stays all the same.
  bool check = false;
  EXPECT_EQ(0, store()->SetCurrentAPKFileVersion("libb.so", "1.9", &check));
  ASSERT_EQ(0, Start());
  ASSERT_EQ(0, store()->GetFileSequence("libb.so", &seq));
  EXPECT_EQ(5u, seq);

  // A trailer that does not fit the records is damage: the store is not used.
  std::string image = storebytes::ReadFile(StorePath());
  image.resize(image.size() - 1);
  image[4] = static_cast<char>(image.size());
  image[5] = static_cast<char>(image.size() >> 8);
  storebytes::WriteFile(StorePath(), image);
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(store()->IsLoaded());
}

TEST_F(LoadConfigTest, OversizedStoreIsRefusedAndTheOldFileKept) {
  ASSERT_EQ(0, Start());
  bool check;
  ASSERT_EQ(0, store()->SetCurrentAPKFileVersion("libfoo.so", "1", &check));
  ASSERT_EQ(0, store()->UpdateConfigFile());
  std::string before = storebytes::ReadFile(StorePath());
  for (int i = 0; i < 20; ++i) {
    std::string name = "lib" + std::to_string(i) + std::string(200, 'x');
    ASSERT_EQ(0, store()->SetCurrentAPKFileVersion(name.c_str(), "1", &check));
  }
  EXPECT_EQ(16, store()->UpdateConfigFile());
  EXPECT_EQ(before, storebytes::ReadFile(StorePath()));
}

TEST_F(LoadConfigTest, DownloadFiles) {
  ASSERT_EQ(0, Start());
  int fd = -1;
  EXPECT_EQ(30, store()->CreateFile("nodir", &fd));
  ASSERT_EQ(0, store()->CreateFile((dir_ + "libfoo.so").c_str(), &fd));
  ASSERT_EQ(0, store()->WriteFile(fd, 3, "def", 3));
  ASSERT_EQ(0, store()->WriteFile(fd, 0, "abc", 3));
  ASSERT_EQ(0, store()->CloseFile(fd));
  EXPECT_EQ("abcdef", storebytes::ReadFile(dir_ + "libfoo.so_new"));
  struct stat st;
  ASSERT_EQ(0, stat((dir_ + "libfoo.so_new").c_str(), &st));
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(20, store()->CreateFile((dir_ + "missing/dir/lib").c_str(), &fd));
}

// A "_new" file changed after it was verified (same size or not) is never
// swapped in: it is removed, the file in place stays, and the version the
// application reports next is taken without any becoming bad. A "_new" file
// no pending record vouches for (a download cut off by a kill) goes at
// start-up.
TEST_F(LoadConfigTest, DownloadsChangedOnDiskOrUnrecordedAreNeverSwappedIn) {
  storebytes::Store st = Current();
  st.records.push_back({"libfoo.so", 3, 1, 0, kNewDigest, "1.1", {"0.9"}});
  st.records.push_back({"libbar.so", 3, 1, 0, kNewDigest, "1.1", {}});
  st.records.push_back({"libcut.so", 0, 0, 0, "", "1.0", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  storebytes::WriteFile(dir_ + "libfoo.so", "old");
  storebytes::WriteFile(dir_ + "libfoo.so_new", "neW");
  storebytes::WriteFile(dir_ + "libbar.so_new", "new and more");
  storebytes::WriteFile(dir_ + "libcut.so_new", "partial");
  storebytes::WriteFile(dir_ + "libcut.so_new_unzip", "partial");
  ASSERT_EQ(0, Start());
  EXPECT_FALSE(Exists("libcut.so_new"));
  EXPECT_FALSE(Exists("libcut.so_new_unzip"));

  for (const char* name : {"libfoo.so", "libbar.so"}) {
    SCOPED_TRACE(name);
    char out[256] = {'x'};
    ASSERT_EQ(0, store()->CheckFileIsUpdate(name, out));
    EXPECT_STREQ("", out);
    EXPECT_FALSE(Exists(std::string(name) + "_new"));
  }
  EXPECT_EQ("old", storebytes::ReadFile(dir_ + "libfoo.so"));
  storebytes::Store now = OnDisk();
  EXPECT_EQ(0u, now.records[0].pending);
  EXPECT_EQ(0u, now.records[0].installed);
  EXPECT_EQ((std::vector<std::string>{"0.9"}), now.records[0].bad);
  bool check = false;
  EXPECT_EQ(0, store()->SetCurrentAPKFileVersion("libfoo.so", "1.0", &check));
  EXPECT_TRUE(check);
  EXPECT_EQ((std::vector<std::string>{"0.9"}), OnDisk().records[0].bad);
}

TEST_F(LoadConfigTest, RecreatingTheDownloadFileWithdrawsAPendingSwap) {
  storebytes::Store st = Current();
  st.records.push_back({"libfoo.so", 3, 1, 0, kNewDigest, "1.1", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  storebytes::WriteFile(dir_ + "libfoo.so_new", "new");
  ASSERT_EQ(0, Start());
  int fd = -1;
  ASSERT_EQ(0, store()->CreateFile((dir_ + "libfoo.so").c_str(), &fd));
  store()->CloseFile(fd);
  char out[256] = {0};
  ASSERT_EQ(0, store()->CheckFileIsUpdate("libfoo.so", out));
  EXPECT_STREQ("", out);
  EXPECT_TRUE(Exists("libfoo.so_new"));
}

// The store on a failing disk (the path sandbox's fault switches): every
// failed step of a store write is a failure, the old store stays whole and
// no temporary file is left.
TEST_F(LoadConfigTest, StoreWritesOnAFailingDisk) {
  ASSERT_EQ(0, Start());
  bool check;
  ASSERT_EQ(0, store()->SetCurrentAPKFileVersion("libfoo.so", "1.0", &check));
  ASSERT_EQ(0, store()->UpdateConfigFile());
  const std::string before = storebytes::ReadFile(StorePath());
  ASSERT_EQ(0, store()->SetFileInfo("libfoo.so", 5, "0123456789ABCDEF0123456789ABCDEF", "1.1"));

  HandsetSandbox disk;
  // The directory's last component, for the flush after the rename.
  std::string dirName = dir_.substr(0, dir_.size() - 1);
  dirName = dirName.substr(dirName.rfind('/') + 1);
  const struct {
    std::string switches;
    int code;
  } faults[] = {
      {"open:fileDesc.dat.tmp:EACCES", 20},
      {"write:fileDesc.dat.tmp:ENOSPC", 16},
      {"write:fileDesc.dat.tmp:EIO", 16},
      {"write:fileDesc.dat.tmp:short", 16},  // half, half again, then full
      {"fsync:fileDesc.dat.tmp:EIO", 16},
      {"close:fileDesc.dat.tmp:EIO", 16},
      {"rename:fileDesc.dat*:EXDEV", 20},
      {"rename:fileDesc.dat*:EIO", 20},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.switches);
    disk.SetFaults(f.switches);
    EXPECT_EQ(f.code, store()->UpdateConfigFile());
    EXPECT_LT(0, HandsetSandbox::FaultsFired());
    disk.SetFaults("");
    EXPECT_EQ(before, storebytes::ReadFile(StorePath()));
    EXPECT_FALSE(Exists("fileDesc.dat.tmp"));
  }

  // The directory flush fails after the rename: the new store is in place
  // but not known to be on the disk, which is a failure too.
  disk.SetFaults("fsync:" + dirName + ":EIO");
  EXPECT_EQ(16, store()->UpdateConfigFile());
  EXPECT_LT(0, HandsetSandbox::FaultsFired());

  // One short write is finished by the next: the whole image is written.
  disk.SetFaults("write:fileDesc.dat.tmp:short:times=1");
  EXPECT_EQ(0, store()->UpdateConfigFile());
  EXPECT_LT(0, HandsetSandbox::FaultsFired());
  disk.SetFaults("");
  storebytes::Store now = OnDisk();
  ASSERT_EQ(1u, now.records.size());
  EXPECT_EQ("1.1", now.records[0].version);
  EXPECT_EQ(1u, now.records[0].pending);
}

// A swap whose rename fails leaves the files and the store as they were, and
// the next lookup swaps; a download whose pending withdrawal cannot be
// written leaves the verified file alone.
TEST_F(LoadConfigTest, SwapAndDownloadOnAFailingDisk) {
  storebytes::Store st = Current();
  st.records.push_back({"libfoo.so", 3, 1, 0, kNewDigest, "1.1", {}});
  storebytes::WriteFile(StorePath(), storebytes::Encode(st));
  storebytes::WriteFile(dir_ + "libfoo.so", "old");
  storebytes::WriteFile(dir_ + "libfoo.so_new", "new");
  ASSERT_EQ(0, Start());

  HandsetSandbox disk;
  for (const char* faults : {"rename:libfoo.so_new:EIO", "rename:libfoo.so_new:EXDEV"}) {
    SCOPED_TRACE(faults);
    disk.SetFaults(faults);
    char out[256] = {0};
    EXPECT_EQ(31, store()->CheckFileIsUpdate("libfoo.so", out));
    EXPECT_LT(0, HandsetSandbox::FaultsFired());
    disk.SetFaults("");
    EXPECT_EQ("old", storebytes::ReadFile(dir_ + "libfoo.so"));
    EXPECT_EQ("new", storebytes::ReadFile(dir_ + "libfoo.so_new"));
    EXPECT_EQ(1u, OnDisk().records[0].pending);
  }

  disk.SetFaults("rename:fileDesc.dat*:EIO");
  int fd = -1;
  EXPECT_EQ(20, store()->CreateFile((dir_ + "libfoo.so").c_str(), &fd));
  disk.SetFaults("");
  EXPECT_EQ("new", storebytes::ReadFile(dir_ + "libfoo.so_new"));

  char out[256] = {0};
  ASSERT_EQ(0, store()->CheckFileIsUpdate("libfoo.so", out));
  EXPECT_EQ("new", storebytes::ReadFile(out));
  EXPECT_EQ(1u, OnDisk().records[0].installed);
}

}  // namespace
