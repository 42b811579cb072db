#include "StoreFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

#include "DaemonLog.h"

namespace {

// The one store file of the process; -1 while closed. Atomic only so that the
// command-service thread sees a consistent value.
std::atomic<int> g_fd{-1};

// The directory text is limited to this many characters in the path.
const int kMaxDirChars = 128;

struct StorePaths {
  char file[kMaxDirChars + 32];
  char temp[kMaxDirChars + 40];
};

void BuildPaths(unsigned device, StorePaths* paths) {
  snprintf(paths->file, sizeof paths->file, "%.*sTVNVM%u", kMaxDirChars, STORE_FILE_DIR, device);
  snprintf(paths->temp, sizeof paths->temp, "%s" STORE_FILE_TEMP_SUFFIX, paths->file);
}

// Opened as a plain descriptor rather than a DIR stream, so that re-opening
// the store (every re-enable of the sensors) allocates nothing.
void PrepareDirectory() {
  int dir = open(STORE_FILE_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    if (errno == ENOENT) mkdir(STORE_FILE_DIR, 0770);
    return;  // any other failure shows up when the file is opened
  }
  close(dir);
}

bool Seek(int fd, uint32_t offset) {
  return lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(-1);
}

// One line per failed step of a store write; errno says why.
int Failed(const char* step, const char* path) {
  const int err = errno;
  DLOGE("ERR: fail to %s %s: %d = %s\n", step, path, err, strerror(err));
  return kStoreFail;
}

// Writes all `length` bytes, going on after partial writes; false (errno
// set) when a write fails or stops moving bytes.
bool WriteAll(int fd, const uint8_t* data, size_t length) {
  while (length > 0) {
    ssize_t n = write(fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    length -= static_cast<size_t>(n);
  }
  return true;
}

// Flushes the directory entry of a rename.
bool SyncDirectory() {
  int dir = open(STORE_FILE_DIR, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  const bool synced = fsync(dir) == 0;
  const int err = errno;
  close(dir);
  errno = err;
  return synced;
}

}  // namespace

int StoreFile_Open(unsigned device) {
  if (device != 0) return kStoreBadDevice;
  if (g_fd.load() != -1) return kStoreOk;
  PrepareDirectory();
  StorePaths paths;
  BuildPaths(device, &paths);
  int fd = open(paths.file, O_RDWR | O_CREAT | O_CLOEXEC, 0777);
  g_fd.store(fd < 0 ? -1 : fd);
  return fd < 0 ? kStoreFail : kStoreOk;
}

int StoreFile_Write(unsigned device, uint32_t offset, const void* data, size_t length) {
  if (device != 0) return kStoreBadDevice;
  const int old_fd = g_fd.load();
  if (old_fd == -1) return kStoreBadDevice;
  StorePaths paths;
  BuildPaths(device, &paths);
  if (offset > STORE_FILE_MAX_BYTES || length > STORE_FILE_MAX_BYTES - offset) {
    errno = EFBIG;
    return Failed("write", paths.file);
  }

  // The new content: the bytes before `offset` as they are (zero where the
  // file is shorter), then `data`.
  uint8_t content[STORE_FILE_MAX_BYTES];
  memset(content, 0, offset);
  if (offset > 0 && pread(old_fd, content, offset, 0) < 0) return Failed("read", paths.file);
  memcpy(content + offset, data, length);
  const size_t size = offset + length;

  int fd = open(paths.temp, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0777);
  if (fd < 0) return Failed("open", paths.temp);
  const char* step = nullptr;
  const char* path = paths.temp;
  if (!WriteAll(fd, content, size)) {
    step = "write";
  } else if (fsync(fd) != 0) {
    step = "fsync";
  } else if (rename(paths.temp, paths.file) != 0) {
    step = "rename";
    path = paths.file;
  }
  if (step != nullptr) {
    const int err = errno;
    close(fd);
    unlink(paths.temp);
    errno = err;
    return Failed(step, path);
  }

  // The file now is the new one; the old descriptor refers to the replaced
  // content.
  close(g_fd.exchange(fd));
  if (!SyncDirectory()) return Failed("fsync", STORE_FILE_DIR);
  return kStoreOk;
}

int StoreFile_Read(unsigned device, uint32_t offset, void* buffer, size_t length) {
  if (device != 0) return kStoreBadDevice;
  int fd = g_fd.load();
  if (fd == -1) return kStoreBadDevice;
  if (!Seek(fd, offset)) return kStoreFail;
  ssize_t n = read(fd, buffer, length);
  if (n < 0 || static_cast<size_t>(n) < length) return kStoreFail;
  return kStoreOk;
}

int StoreFile_Close(unsigned device) {
  if (device != 0) return kStoreBadDevice;
  int fd = g_fd.exchange(-1);
  if (fd == -1) return kStoreOk;
  return close(fd) == 0 ? kStoreOk : kStoreFail;
}

int StoreFile_ForceClose() {
  int fd = g_fd.exchange(-1);
  if (fd != -1) close(fd);
  return kStoreOk;
}

bool StoreFile_IsOpen() { return g_fd.load() != -1; }
