// Descriptor calls of the path sandbox. They only matter to the fault
// switches (sandbox.h): while no switch names a call it passes straight on,
// and only then is the path behind a descriptor looked up.

#define _GNU_SOURCE
#include <errno.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include "../interpose/interpose.h"
#include "sandbox_internal.h"

#define EXPORT INTERPOSE_EXPORT
#define REAL INTERPOSE_REAL
// A short writev passes at most this many vectors to the real call; any further ones are left out
// of the partial write.
#define MAX_SHORT_IOV 16

// These reach the next definition of the call with no switches applied; the fault reports and the
// stdio streams rely on that.
ssize_t sandbox_next_write(int fd, const void* buf, size_t len) {
  REAL("write", ssize_t, int, const void*, size_t);
  return real_fn(fd, buf, len);
}

ssize_t sandbox_next_read(int fd, void* buf, size_t len) {
  REAL("read", ssize_t, int, void*, size_t);
  return real_fn(fd, buf, len);
}

int sandbox_next_close(int fd) {
  REAL("close", int, int);
  return real_fn(fd);
}

// Under short, "four" moves 2 bytes, and the real write's count is returned. When n is 0 and len
// is not, errno already holds the fault.
ssize_t sandbox_write(int fd, const void* buf, size_t len) {
  int fault = sandbox_fault_fd(kCallWrite, fd);
  if (fault == kFaultNone) return sandbox_next_write(fd, buf, len);
  size_t n = sandbox_fault_transfer(kCallWrite, fault, len);
  return n == 0 && len != 0 ? -1 : sandbox_next_write(fd, buf, n);
}

ssize_t sandbox_read(int fd, void* buf, size_t len) {
  int fault = sandbox_fault_fd(kCallRead, fd);
  if (fault == kFaultNone) return sandbox_next_read(fd, buf, len);
  size_t n = sandbox_fault_transfer(kCallRead, fault, len);
  return n == 0 && len != 0 ? -1 : sandbox_next_read(fd, buf, n);
}

// Counts a close against the switches before the descriptor goes away.
int sandbox_close_fault(int fd) { return sandbox_fault_fd(kCallClose, fd); }

EXPORT ssize_t write(int fd, const void* buf, size_t len) { return sandbox_write(fd, buf, len); }

EXPORT ssize_t read(int fd, void* buf, size_t len) { return sandbox_read(fd, buf, len); }

EXPORT ssize_t pwrite(int fd, const void* buf, size_t len, off_t offset) {
  REAL("pwrite", ssize_t, int, const void*, size_t, off_t);
  // sandbox_fault_transfer returns len unchanged when no switch fires, so one path serves both
  // cases.
  size_t n = sandbox_fault_transfer(kCallWrite, sandbox_fault_fd(kCallWrite, fd), len);
  return n == 0 && len != 0 ? -1 : real_fn(fd, buf, n, offset);
}

EXPORT ssize_t pwrite64(int fd, const void* buf, size_t len, off64_t offset) {
  REAL("pwrite64", ssize_t, int, const void*, size_t, off64_t);
  size_t n = sandbox_fault_transfer(kCallWrite, sandbox_fault_fd(kCallWrite, fd), len);
  return n == 0 && len != 0 ? -1 : real_fn(fd, buf, n, offset);
}

EXPORT ssize_t pread(int fd, void* buf, size_t len, off_t offset) {
  REAL("pread", ssize_t, int, void*, size_t, off_t);
  size_t n = sandbox_fault_transfer(kCallRead, sandbox_fault_fd(kCallRead, fd), len);
  return n == 0 && len != 0 ? -1 : real_fn(fd, buf, n, offset);
}

EXPORT ssize_t pread64(int fd, void* buf, size_t len, off64_t offset) {
  REAL("pread64", ssize_t, int, void*, size_t, off64_t);
  size_t n = sandbox_fault_transfer(kCallRead, sandbox_fault_fd(kCallRead, fd), len);
  return n == 0 && len != 0 ? -1 : real_fn(fd, buf, n, offset);
}

// C++ file streams write their buffer and the new data with one writev.
EXPORT ssize_t writev(int fd, const struct iovec* iov, int count) {
  REAL("writev", ssize_t, int, const struct iovec*, int);
  int fault = sandbox_fault_fd(kCallWrite, fd);
  if (fault == kFaultNone) return real_fn(fd, iov, count);
  // The fault applies to the sum of all vectors, which are then cut to fit. For example, lengths 3
  // and 10 under short allow 6 bytes, sent as 3 and 3.
  size_t total = 0;
  for (int i = 0; i < count; ++i) total += iov[i].iov_len;
  size_t allowed = sandbox_fault_transfer(kCallWrite, fault, total);
  if (allowed == 0 && total != 0) return -1;
  struct iovec part[MAX_SHORT_IOV];
  int used = 0;
  for (int i = 0; i < count && used < MAX_SHORT_IOV && allowed > 0; ++i) {
    part[used] = iov[i];
    if (part[used].iov_len > allowed) part[used].iov_len = allowed;
    allowed -= part[used].iov_len;
    used++;
  }
  // used can be below count; the caller learns of the partial write from the returned byte count.
  return real_fn(fd, part, used);
}

// Sets errno to the fault's errno value; the fsync and truncate interposers only call this when a
// switch has fired.
static int FailWith(int fault) {
  errno = fault;
  return -1;
}

EXPORT int fsync(int fd) {
  REAL("fsync", int, int);
  int fault = sandbox_fault_fd(kCallFsync, fd);
  return fault != kFaultNone ? FailWith(fault) : real_fn(fd);
}

EXPORT int fdatasync(int fd) {
  REAL("fdatasync", int, int);
  // fdatasync counts against the same fsync switches as fsync.
  int fault = sandbox_fault_fd(kCallFsync, fd);
  return fault != kFaultNone ? FailWith(fault) : real_fn(fd);
}

EXPORT int ftruncate(int fd, off_t len) {
  REAL("ftruncate", int, int, off_t);
  // Descriptor truncation counts against truncate switches through the path the descriptor was
  // opened with.
  int fault = sandbox_fault_fd(kCallTruncate, fd);
  return fault != kFaultNone ? FailWith(fault) : real_fn(fd, len);
}

EXPORT int ftruncate64(int fd, off64_t len) {
  REAL("ftruncate64", int, int, off64_t);
  int fault = sandbox_fault_fd(kCallTruncate, fd);
  return fault != kFaultNone ? FailWith(fault) : real_fn(fd, len);
}

// As on Linux, the descriptor is released even when close reports an error.
EXPORT int close(int fd) {
  // The switch is checked before the real close, because the descriptor's /proc link is gone
  // afterwards. A failing real close keeps its own result; otherwise a fired fault turns success
  // into -1.
  int fault = sandbox_close_fault(fd);
  int rc = sandbox_next_close(fd);
  return fault != kFaultNone && rc == 0 ? FailWith(fault) : rc;
}
