#include "LoadConfig.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LocalInfo.h"
#include "StoreImage.h"
#include "UpdaterCodes.h"
#include "net/HalyardLog.h"
#include "net/Globals.h"
#include "net/AutoLock.h"


LoadConfig* LoadConfig::m_loadConfig = nullptr;

namespace {

typedef AutoLock<CriticalSectionLock> StoreGuard;

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

bool SameText(const std::string& a, const char* b) {
  size_t n = strlen(b);
  return a.size() == n && memcmp(a.data(), b, n) == 0;
}

// Reads at most `limit` bytes of the file; false when the file cannot be
// opened or read.
bool ReadHead(const char* path, size_t limit, std::string* out) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out->assign(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    ssize_t n = read(fd, &(*out)[got], limit - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fd);
  out->resize(got);
  return true;
}

// Appended to the store's name for the copy of a store that could not be
// read: "fileDesc.dat.damaged".
const char kDamagedStoreSuffix[] = ".damaged";

// A store that exists but cannot be read (cut short, zeroed, a wrong tag:
// what a power loss or a full disk leaves) is moved out of the way, so the
// module starts as without a store and writes a fresh one. Its bytes stay
// in one file for diagnosis, replaced by the next damaged store.
void SetDamagedStoreAside(const std::string& storePath, int code) {
  if (!Exists(storePath)) return;
  std::string aside = storePath + kDamagedStoreSuffix;
  if (rename(storePath.c_str(), aside.c_str()) != 0) {
    HalyardLog("config file unreadable (%d), cannot keep it as %s: %s; starting without it",
               code, aside.c_str(), strerror(errno));
    return;
  }
  HalyardLog("config file unreadable (%d), kept as %s; starting without it", code,
             aside.c_str());
}

}  // namespace

LoadConfig* LoadConfig::CreateInstance() {
  if (m_loadConfig == nullptr) m_loadConfig = new LoadConfig;
  return m_loadConfig;
}

void LoadConfig::ReleaseInstance() {
  delete m_loadConfig;
  m_loadConfig = nullptr;
}

bool LoadConfig::IsLoaded() {
  StoreGuard guard(&lock_);
  return desc_.loaded;
}

std::string LoadConfig::PathOf(const std::string& name) const {
  return std::string(desc_.directory) + name;
}

int LoadConfig::InitLoadConfig(const char* workDir, const LocalInfo* info) {
  StoreGuard guard(&lock_);
  if (workDir == nullptr) return NET_ERR_ARGUMENT;
  desc_.ClearRecords();
  desc_.loaded = false;
  snprintf(desc_.directory, sizeof(desc_.directory), "%s", workDir);
  desc_.updaterVersion = g_UpdateModuleVersion;
  memset(desc_.appVersionName, 0, sizeof(desc_.appVersionName));
  desc_.appVersionBuild = 0;
  if (info != nullptr) {
    if (!info->appVersionName.empty()) {
      snprintf(desc_.appVersionName, sizeof(desc_.appVersionName), "%s",
               info->appVersionName.c_str());
    }
    desc_.appVersionBuild = static_cast<uint32_t>(info->appVersionBuild);
  }
  storePath_ = std::string(workDir) + g_ConfigFileName;

  int ret = LoadLocalFileConfigInfo();
  if (ret == 0) {
    desc_.loaded = true;
    RecoverInterruptedSwaps();
    return 0;
  }
  if (ret == kUpdUpdaterVersionDiffers || ret == kUpdAppVersionDiffers) return 0;
  if (ret == kStoreUnusable || ret == kUpdReadFailed || ret == kUpdBadTag) {
    // Nothing of it is used: no record, so nothing pending or swapped in.
    desc_.ClearRecords();
    SetDamagedStoreAside(storePath_, ret);
    return 0;
  }
  return ret;
}

// 0 when the store was read; kStoreUnusable when there is none to read or
// it cannot be used; otherwise the reader's code.
int LoadConfig::LoadLocalFileConfigInfo() {
  std::string image;
  if (!ReadHead(storePath_.c_str(), kStoreMaxSize, &image)) return kStoreUnusable;
  return ReadStoreImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), &desc_);
}

int LoadConfig::UnInitLoadConfig() {
  StoreGuard guard(&lock_);
  desc_.ClearRecords();
  desc_.loaded = false;
  return 0;
}

int LoadConfig::SearchFileObj(const char* name, LocalInfoRecord** out) {
  StoreGuard guard(&lock_);
  for (LocalInfoRecord* r : desc_.records) {
    if (SameText(r->name, name)) {
      *out = r;
      return 0;
    }
    HalyardLog("%s : %s", r->name.c_str(), name);
  }
  return kUpdNameNotRecorded;
}

int LoadConfig::SetCurrentAPKFileVersion(const char* name, const char* version,
                                         bool* checkWanted) {
  StoreGuard guard(&lock_);
  *checkWanted = false;
  if (name == nullptr || version == nullptr || name[0] == '\0' ||
      strlen(name) > kStoreMaxText || strlen(version) > kStoreMaxText) {
    return NET_ERR_ARGUMENT;
  }
  if (desc_.loaded) {
    HalyardLog("Local file check");
    return CheckVersion(name, version, checkWanted);
  }
  HalyardLog("config file load failed \r\n");
  return InitFileDescInfo(name, version, checkWanted);
}

int LoadConfig::CheckVersion(const char* name, const char* version, bool* checkWanted) {
  LocalInfoRecord* r = nullptr;
  int ret = SearchFileObj(name, &r);
  if (ret != 0) return ret;
  if (SameText(r->version, version)) {
    *checkWanted = true;
    return 0;
  }
  if (r->version.empty()) {
    // No version known (a swap that could not be completed was undone):
    // the one reported is the one in use, and nothing becomes a bad version.
    r->version = version;
    UpdateConfigFile();
    *checkWanted = true;
    return 0;
  }
  r->badVersions.push_back(r->version);
  r->version = version;
  // A verified download waiting for the version now given up goes with it.
  if (r->pending) unlink((PathOf(r->name) + "_new").c_str());
  r->pending = 0;
  r->installed = 0;
  UpdateConfigFile();
  return kUpdVersionDiffers;
}

// A store that was not loaded learns its records from the reports. A name
// reported twice keeps its one record.
int LoadConfig::InitFileDescInfo(const char* name, const char* version, bool* checkWanted) {
  for (LocalInfoRecord* r : desc_.records) {
    if (SameText(r->name, name)) {
      *checkWanted = true;
      return 0;
    }
  }
  LocalInfoRecord* r = new LocalInfoRecord;
  r->name = name;
  r->version = version;
  desc_.records.push_back(r);
  *checkWanted = true;
  return 0;
}

int LoadConfig::CheckFileIsUpdate(const char* name, char* out) {
  StoreGuard guard(&lock_);
  if (!desc_.loaded) {
    HalyardLog("have not update");
    return kUpdNotLoaded;
  }
  LocalInfoRecord* r = nullptr;
  if (SearchFileObj(name, &r) != 0) {
    HalyardLog("have not find file");
    return kUpdNameNotRecorded;
  }
  std::string path = PathOf(r->name);
  if (path.size() >= 256) return NET_ERR_ARGUMENT;
  if (r->pending && Exists(path + "_new") && !PendingFileMatches(r)) {
    // Not the bytes that were verified: never swapped in.
    HalyardLog("%s_new differs from its record, removed", path.c_str());
    unlink((path + "_new").c_str());
    r->pending = 0;
    r->installed = 0;
    r->version.clear();
    UpdateConfigFile();
    out[0] = '\0';
    HalyardLog("return success file");
    return 0;
  }
  if (r->pending) {
    int ret = RenameUpdateFile(r, &path);
    if (ret != 0) {
      HalyardLog("update local file");
      return ret;
    }
    r->installed = 1;
    r->pending = 0;
  }
  if (!r->installed) {
    out[0] = '\0';
    HalyardLog("return success file");
    return 0;
  }
  if (!Exists(path)) {
    HalyardLog("file not exist %s up", path.c_str());
    r->installed = 0;
    return kUpdFileMissing;
  }
  UpdateConfigFile();
  snprintf(out, 256, "%s", path.c_str());
  return 0;
}

int LoadConfig::GetFileInfo(const char* name, FileInfoDesc** out) {
  StoreGuard guard(&lock_);
  LocalInfoRecord* r = nullptr;
  int ret = SearchFileObj(name, &r);
  if (ret != 0) return ret;
  FileInfoDesc* d = new FileInfoDesc;
  d->name = r->name;
  d->size = r->size;
  d->version = r->version;
  *out = d;
  return 0;
}

int LoadConfig::GetFileErrorVersion(const char* name, std::vector<std::string>* out) {
  StoreGuard guard(&lock_);
  LocalInfoRecord* r = nullptr;
  int ret = SearchFileObj(name, &r);
  if (ret != 0) return ret;
  out->insert(out->end(), r->badVersions.begin(), r->badVersions.end());
  return 0;
}

int LoadConfig::GetFileSequence(const char* name, uint64_t* out) {
  StoreGuard guard(&lock_);
  LocalInfoRecord* r = nullptr;
  int ret = SearchFileObj(name, &r);
  if (ret != 0) return ret;
  *out = r->sequence;
  return 0;
}

int LoadConfig::SetFileInfo(const char* name, uint32_t size, const char* digest,
                            const char* version, uint64_t sequence) {
  StoreGuard guard(&lock_);
  LocalInfoRecord* r = nullptr;
  int ret = SearchFileObj(name, &r);
  if (ret != 0) return ret;
  if (strlen(version) > kStoreMaxText) return NET_ERR_ARGUMENT;
  r->size = size;
  r->digest.assign(digest, strnlen(digest, 32));
  r->version = version;
  r->pending = 1;
  r->installed = 0;
  r->badVersions.clear();
  // Never lowered: an older signed offer stays refused even when this
  // download is later withdrawn or falls back to the application's file.
  if (sequence > r->sequence) r->sequence = sequence;
  HalyardLog("file %s update over", name);
  return 0;
}

int LoadConfig::CreateFile(const char* path, int* fd) {
  StoreGuard guard(&lock_);
  if (path == nullptr || strchr(path, '/') == nullptr) return kUpdPathWithoutSlash;
  // The verified file of a record still waiting for its swap is about to be
  // overwritten: it must not be swapped in half-written.
  // The withdrawal is written before the file is touched, so a crash while
  // downloading cannot leave a store that swaps the partial file in.
  LocalInfoRecord* withdrawn = nullptr;
  for (LocalInfoRecord* r : desc_.records) {
    if (r->pending && PathOf(r->name) == path) withdrawn = r;
  }
  if (withdrawn != nullptr) {
    withdrawn->pending = 0;
    if (UpdateConfigFile() != 0) {
      withdrawn->pending = 1;
      return kUpdCreateFailed;
    }
  }
  std::string fresh = std::string(path) + "_new";
  int f = open(fresh.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0755);
  if (f < 0) return kUpdCreateFailed;
  *fd = f;
  return 0;
}

int LoadConfig::WriteFile(int fd, int64_t offset, const char* data, int length) {
  // Positioned writes: no seek per piece, and no store state is touched, so
  // the store lock is not needed either.
  if (offset < 0) return kUpdSeekFailed;
  int done = 0;
  while (done < length) {
    ssize_t n = pwrite(fd, data + done, static_cast<size_t>(length - done),
                       static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ESPIPE || errno == EINVAL)) return kUpdSeekFailed;
    if (n <= 0) return kUpdWriteFailed;
    done += static_cast<int>(n);
  }
  return 0;
}

int LoadConfig::CloseFile(int fd) {
  StoreGuard guard(&lock_);
  return close(fd) == 0 ? 0 : kUpdWriteFailed;
}

int LoadConfig::UpdateConfigFile() {
  StoreGuard guard(&lock_);
  desc_.recordCount = static_cast<uint32_t>(desc_.records.size());
  std::string image;
  int ret = EncodeStoreImage(desc_, &image);
  if (ret != 0) {
    HalyardLog("config file too large or text too long, not written");
    return ret;
  }
  return WriteStoreFile(image);
}

// The image goes to a temporary file that is flushed to the disk before it
// is renamed over the store, and the directory is flushed after the rename:
// whatever happens, the store on disk is the old one or the new one, whole.
int LoadConfig::WriteStoreFile(const std::string& image) {
  std::string tmp = storePath_ + ".tmp";
  int fd = open(tmp.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return kUpdCreateFailed;
  size_t done = 0;
  bool ok = true;
  while (ok && done < image.size()) {
    ssize_t n = write(fd, image.data() + done, image.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && fsync(fd) != 0) ok = false;
  if (close(fd) != 0) ok = false;
  if (!ok) {
    HalyardLog("config file write failed: %s", strerror(errno));
    unlink(tmp.c_str());
    return kUpdWriteFailed;
  }
  if (rename(tmp.c_str(), storePath_.c_str()) != 0) {
    HalyardLog("config file rename failed: %s", strerror(errno));
    unlink(tmp.c_str());
    return kUpdCreateFailed;
  }
  if (SyncDirectory(desc_.directory) != 0) return kUpdWriteFailed;
  return 0;
}
