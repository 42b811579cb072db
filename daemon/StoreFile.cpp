#include "StoreFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>

namespace {

// The one store file of the process; -1 while closed. Atomic only so that the
// command-service thread sees a consistent value.
std::atomic<int> g_fd{-1};

// The directory text is limited to this many characters in the path.
const int kMaxDirChars = 128;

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

}  // namespace

int StoreFile_Open(unsigned device) {
  if (device != 0) return kStoreBadDevice;
  if (g_fd.load() != -1) return kStoreOk;
  PrepareDirectory();
  char path[kMaxDirChars + 32];
  snprintf(path, sizeof path, "%.*sTVNVM%u", kMaxDirChars, STORE_FILE_DIR, device);
  int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0777);
  g_fd.store(fd < 0 ? -1 : fd);
  return fd < 0 ? kStoreFail : kStoreOk;
}

int StoreFile_Write(unsigned device, uint32_t offset, const void* data, size_t length) {
  if (device != 0) return kStoreBadDevice;
  int fd = g_fd.load();
  if (fd == -1) return kStoreBadDevice;
  if (!Seek(fd, offset)) return kStoreFail;
  if (write(fd, data, length) < 0) return kStoreFail;
  fsync(fd);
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
