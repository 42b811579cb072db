// A plain store file "/data/data/tavi/TVNVM0" (tests put it in their sandbox)
// and a debug sink logging under "TaviDbg", for programs that test the
// library without the daemon. The daemon's own backend, with its safe
// replacement of the file, is tested in daemon/tests/store.

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LibBackend.h"

namespace {

const char kDir[] = "/data/data/tavi/";
const char kPath[] = "/data/data/tavi/TVNVM0";
int g_fd = -1;

}  // namespace

int StoreFile_Open(unsigned device) {
  if (device != 0) return kStoreBadDevice;
  if (g_fd >= 0) return kStoreOk;
  if (mkdir(kDir, 0770) != 0 && errno != EEXIST) return kStoreFail;
  g_fd = open(kPath, O_RDWR | O_CREAT | O_CLOEXEC, 0777);
  return g_fd >= 0 ? kStoreOk : kStoreFail;
}

int StoreFile_Write(unsigned device, uint32_t offset, const void* data, size_t length) {
  if (device != 0 || g_fd < 0) return kStoreBadDevice;
  const ssize_t n = pwrite(g_fd, data, length, static_cast<off_t>(offset));
  if (n != static_cast<ssize_t>(length) || fsync(g_fd) != 0) return kStoreFail;
  return kStoreOk;
}

int StoreFile_Read(unsigned device, uint32_t offset, void* buffer, size_t length) {
  if (device != 0 || g_fd < 0) return kStoreBadDevice;
  const ssize_t n = pread(g_fd, buffer, length, static_cast<off_t>(offset));
  return n == static_cast<ssize_t>(length) ? kStoreOk : kStoreFail;
}

int StoreFile_Close(unsigned device) {
  if (device != 0) return kStoreBadDevice;
  if (g_fd < 0) return kStoreOk;
  const int r = close(g_fd);
  g_fd = -1;
  return r == 0 ? kStoreOk : kStoreFail;
}

int StoreFile_ForceClose() {
  if (g_fd >= 0) close(g_fd);
  g_fd = -1;
  return kStoreOk;
}

bool StoreFile_IsOpen() { return g_fd >= 0; }

void DebugSink_Write(int, int, const char* format, va_list args) {
  __android_log_vprint(ANDROID_LOG_DEBUG, "TaviDbg", format, args);
}
