// The swap of a verified download into place, and what a crash may leave
// of it.
//
// The swap renames name to name + "_delete", renames name + "_new" to name,
// flushes the directory, removes the "_delete" copies and writes the store
// with the record installed. A process killed between any two of these
// steps leaves one of three states, each settled at the next start-up:
//   - "_new" still there: the record is still pending and the next lookup
//     swaps it in as usual;
//   - "_new" gone and the file under the plain name has the recorded size
//     and digest: the swap got that far, so it is completed;
//   - anything else (the files were touched by someone else): the record
//     falls back to the application's own file, and its version becomes
//     unknown, so the version the application reports next is taken as the
//     one in use without the downloaded version becoming a bad one.

#include <fcntl.h>
#include <stdio.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileDigest.h"
#include "LoadConfig.h"
#include "UpdaterCodes.h"
#include "net/HalyardLog.h"

namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

int LoadConfig::SyncDirectory(const char* dir) {
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  int ret = fsync(fd);
  close(fd);
  return ret == 0 ? 0 : -1;
}

int LoadConfig::RenameUpdateFile(const LocalInfoRecord* record, std::string* out) {
  *out = PathOf(record->name);
  std::string fresh = *out + "_new";
  if (!Exists(fresh)) {
    HalyardLog("file not exist %s", fresh.c_str());
    return kUpdFileMissing;
  }
  // The plain name may not exist yet (first update of this file).
  std::string displaced = *out + "_delete";
  bool moved = rename(out->c_str(), displaced.c_str()) == 0;
  if (rename(fresh.c_str(), out->c_str()) != 0) {
    // Put the displaced file back; the next lookup tries again.
    if (moved) rename(displaced.c_str(), out->c_str());
    return kUpdSwapFailed;
  }
  // The renames reach the disk before the store says the file is installed.
  if (SyncDirectory(desc_.directory) != 0) HalyardLog("sync of %s failed", desc_.directory);
  DeleteOldFile();
  return 0;
}

bool LoadConfig::PendingFileMatches(const LocalInfoRecord* record) {
  uint32_t size = 0;
  std::string digest;
  if (!DigestOfFile(PathOf(record->name) + "_new", &size, &digest)) return false;
  return size == record->size && strcasecmp(digest.c_str(), record->digest.c_str()) == 0;
}

void LoadConfig::RemoveStrayDownloads() {
  for (const LocalInfoRecord* r : desc_.records) {
    std::string fresh = PathOf(r->name) + "_new";
    if (!r->pending && Exists(fresh)) {
      HalyardLog("remove unrecorded %s", fresh.c_str());
      unlink(fresh.c_str());
    }
    if (Exists(fresh + "_unzip")) unlink((fresh + "_unzip").c_str());
  }
}

void LoadConfig::DeleteOldFile() {
  for (const LocalInfoRecord* r : desc_.records) {
    std::string old = PathOf(r->name) + "_delete";
    if (Exists(old)) unlink(old.c_str());
  }
}

void LoadConfig::RecoverInterruptedSwaps() {
  // A download cut off by a crash or kill left a "_new" file no record is
  // pending for; it is never swapped in, and it goes now.
  RemoveStrayDownloads();
  bool changed = false;
  for (LocalInfoRecord* r : desc_.records) {
    std::string path = PathOf(r->name);
    if (!r->pending || Exists(path + "_new")) continue;
    uint32_t size = 0;
    std::string digest;
    if (DigestOfFile(path, &size, &digest) && size == r->size && digest == r->digest) {
      HalyardLog("swap of %s completed at start-up", r->name.c_str());
      r->installed = 1;
    } else {
      HalyardLog("swap of %s cannot be completed, own file used", r->name.c_str());
      r->installed = 0;
      r->version.clear();
    }
    r->pending = 0;
    changed = true;
  }
  if (!changed) return;
  DeleteOldFile();
  UpdateConfigFile();
}
