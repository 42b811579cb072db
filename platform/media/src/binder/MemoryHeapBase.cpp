/*
 * Creates an anonymous memfd of a whole number of pages, maps it shared and read-write, and unmaps
 * and closes it on destruction. On any failure the heap stays empty: no base, size 0 and no
 * descriptor.
 */
#include <binder/MemoryHeapBase.h>

#include <android/log.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace android {

MemoryHeapBase::MemoryHeapBase(size_t size, uint32_t flags, const char* name)
    : mFD(-1), mBase(nullptr), mSize(0), mFlags(flags) {
  snprintf(mName, sizeof(mName), "%s", name ? name : "MemoryHeapBase");
  size_t page = (size_t)sysconf(_SC_PAGESIZE);
  // Zero asks for one page; with 4096-byte pages, 5000 becomes 8192.
  size_t rounded = ((size ? size : 1) + page - 1) / page * page;
  int fd = memfd_create(mName, MFD_CLOEXEC);
  if (fd < 0 || ftruncate(fd, (off_t)rounded) != 0) {
    __android_log_print(ANDROID_LOG_ERROR, "MemoryHeapBase", "cannot create heap %s of %zu bytes",
                        mName, rounded);
    if (fd >= 0) close(fd);
    return;
  }
  void* base = mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (base == MAP_FAILED) {
    __android_log_print(ANDROID_LOG_ERROR, "MemoryHeapBase", "cannot map heap %s", mName);
    close(fd);
    return;
  }
  mFD = fd;
  mBase = base;
  mSize = rounded;
}

MemoryHeapBase::~MemoryHeapBase() {
  if (mBase) munmap(mBase, mSize);
  if (mFD >= 0) close(mFD);
}

}  // namespace android
