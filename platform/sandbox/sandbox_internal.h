#ifndef PLATFORM_SANDBOX_SANDBOX_INTERNAL_H
#define PLATFORM_SANDBOX_SANDBOX_INTERNAL_H

// Shared pieces of the path sandbox: the fault switches (sandbox_faults.c)
// as the interposers (sandbox.c, sandbox_fd.c, sandbox_stdio.c) ask them.

#include <stddef.h>
#include <sys/types.h>

enum SandboxCall {
  kCallOpen,
  kCallRead,
  kCallWrite,
  kCallFsync,
  kCallClose,
  kCallRename,
  kCallMkdir,
  kCallUnlink,
  kCallTruncate,
  kCallCount
};

// What a switch does to a call: 0 nothing, an errno value, or kFaultShort.
enum { kFaultNone = 0, kFaultShort = -1 };

// Cheap test done before anything else: whether any switch names `call`.
int sandbox_faults_armed(enum SandboxCall call);
// Counts the call against the switches and returns the fault to apply.
// `path2` is the second path of a rename, else NULL.
int sandbox_fault_path(enum SandboxCall call, const char* path, const char* path2);
int sandbox_fault_fd(enum SandboxCall call, int fd);
// Whether some switch for `call` matches `path`, without counting a call.
int sandbox_faults_match(enum SandboxCall call, const char* path);

// Applies a fault to a read or write of `len` bytes: returns how many bytes
// the call may move (0 when it must fail; errno is then set). A short
// transfer that would move nothing fails with ENOSPC (write) or EIO (read).
size_t sandbox_fault_transfer(enum SandboxCall call, int fault, size_t len);

// The next definitions of the descriptor calls (no switches applied).
ssize_t sandbox_next_write(int fd, const void* buf, size_t len);
ssize_t sandbox_next_read(int fd, void* buf, size_t len);
int sandbox_next_close(int fd);

// The same calls with the switches applied, for the stdio streams.
ssize_t sandbox_write(int fd, const void* buf, size_t len);
ssize_t sandbox_read(int fd, void* buf, size_t len);
int sandbox_close_fault(int fd);

#endif
