// Any bytes may sit in the store file: opening the store must pad or accept
// them, and element reads must either pass their CRC or answer 10, never
// touching more than the image.

#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CalNvm.h"
#include "MotionTypes.h"
#include "StoreFile.h"

namespace {

char g_root[64] = "";

void RemoveRoot() {
  char path[128];
  const char* parts[] = {"/data/data/tavi/TVNVM0", "/data/data/tavi", "/data/data", "/data", ""};
  for (const char* p : parts) {
    snprintf(path, sizeof path, "%s%s", g_root, p);
    if (unlink(path) != 0) rmdir(path);
  }
}

// A private handset root for the path sandbox, made once per process.
void Root() {
  if (g_root[0] != '\0') return;
  snprintf(g_root, sizeof g_root, "/tmp/korvod-fuzz-XXXXXX");
  if (mkdtemp(g_root) == nullptr) abort();
  setenv("HANDSET_ROOT", g_root, 1);
  atexit(RemoveRoot);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Root();
  char dir[128];
  snprintf(dir, sizeof dir, "%s/data", g_root);
  mkdir(dir, 0700);
  snprintf(dir, sizeof dir, "%s/data/data", g_root);
  mkdir(dir, 0700);
  mkdir("/data/data/tavi/", 0770);  // mapped into the root by the sandbox
  int fd = open("/data/data/tavi/TVNVM0", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) abort();
  if (size > 0 && write(fd, data, size < 256 ? size : 256) < 0) abort();
  close(fd);

  int r = CalNvm_Open();
  if (r != kLibOk) abort();
  AccelOffsetRecord a;
  MagCalData m;
  int ra = CalNvm_ReadElement(kNvmAccelOffsets, &a, sizeof a);
  int rm = CalNvm_ReadElement(kNvmMagCal, &m, sizeof m);
  if ((ra != kLibOk && ra != kLibCrcMismatch) || (rm != kLibOk && rm != kLibCrcMismatch)) abort();
  // A short file is padded to a full image.
  struct stat st;
  if (stat("/data/data/tavi/TVNVM0", &st) != 0 || st.st_size < CAL_NVM_IMAGE_SIZE) abort();
  CalNvm_Close();
  return 0;
}
