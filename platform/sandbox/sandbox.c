// Handset path sandbox.
//
// The components open fixed handset paths ("/dev/gsensor", "/sys/bus/platform/
// drivers/...", "/data/data/tavi/...", "/sdcard/...", "/sys/devices/system/
// soc/..."). On a build machine these must not touch the real file system, and
// many tests must run side by side. Preloaded with LD_PRELOAD, this library
// rewrites any path under one of the handset prefixes to the same path below
// the directory named by HANDSET_ROOT; every other path passes through. When
// HANDSET_ROOT is unset nothing is rewritten.
//
// HANDSET_SANDBOX_PREFIXES may add colon-separated prefixes of its own (for
// stand-ins that keep state at further fixed paths). The fault switches of
// sandbox.h apply to the path calls here, to the descriptor calls of
// sandbox_fd.c and to the stdio streams of sandbox_stdio.c.
//
// Only this stand-in reads these variables; the components know nothing of it.

#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "../interpose/interpose.h"
#include "sandbox.h"
#include "sandbox_internal.h"

#define EXPORT INTERPOSE_EXPORT
#define REAL INTERPOSE_REAL
#define SANDBOX_PATH_MAX 4096

static const char* const kHandsetPrefixes[] = {
    "/dev/gsensor", "/dev/msensor", "/dev/gyroscope", "/sys/bus/platform/",
    "/sys/devices/system/soc/", "/data/", "/sdcard/",
};

static int HasPrefix(const char* path, const char* prefix, size_t len) {
  return strncmp(path, prefix, len) == 0;
}

static int IsHandsetPath(const char* path) {
  if (path == NULL || path[0] != '/') return 0;
  for (size_t i = 0; i < sizeof kHandsetPrefixes / sizeof kHandsetPrefixes[0]; ++i) {
    if (HasPrefix(path, kHandsetPrefixes[i], strlen(kHandsetPrefixes[i]))) return 1;
  }
  const char* extra = getenv("HANDSET_SANDBOX_PREFIXES");
  while (extra != NULL && *extra) {
    const char* end = strchr(extra, ':');
    size_t len = end ? (size_t)(end - extra) : strlen(extra);
    if (len > 0 && HasPrefix(path, extra, len)) return 1;
    extra = end ? end + 1 : NULL;
  }
  return 0;
}

EXPORT const char* handset_sandbox_map(const char* path, char* out, size_t out_size) {
  const char* root = getenv("HANDSET_ROOT");
  if (root == NULL || *root == '\0' || !IsHandsetPath(path)) return path;
  int n = snprintf(out, out_size, "%s%s", root, path);
  if (n < 0 || (size_t)n >= out_size) {
    // Too long to map: refuse rather than touch the real path.
    snprintf(out, out_size, "%s/.sandbox-path-too-long", root);
  }
  return out;
}

static __thread char g_buf1[SANDBOX_PATH_MAX];
static __thread char g_buf2[SANDBOX_PATH_MAX];
#define MAP1(p) handset_sandbox_map((p), g_buf1, sizeof g_buf1)
#define MAP2(p) handset_sandbox_map((p), g_buf2, sizeof g_buf2)

// Returns -1 from the enclosing call when a fault switch fails it.
#define FAULT_CHECK(call, path, path2)                     \
  do {                                                     \
    int fault_ = sandbox_fault_path(call, path, path2);    \
    if (fault_ != kFaultNone) {                            \
      errno = fault_;                                      \
      return -1;                                           \
    }                                                      \
  } while (0)

static int OpenHook(interpose_open_fn next, const char* path, int flags, mode_t mode) {
  FAULT_CHECK(kCallOpen, path, NULL);
  return next(MAP1(path), flags, mode);
}

INTERPOSE_OPEN_WRAPPERS(OpenHook)

EXPORT int openat(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = interpose_mode_arg(flags, ap);
  va_end(ap);
  REAL("openat", int, int, const char*, int, ...);
  FAULT_CHECK(kCallOpen, path, NULL);
  return real_fn(dirfd, MAP1(path), flags, mode);
}

EXPORT int openat64(int dirfd, const char* path, int flags, ...) {
  va_list ap;
  va_start(ap, flags);
  mode_t mode = interpose_mode_arg(flags, ap);
  va_end(ap);
  REAL("openat64", int, int, const char*, int, ...);
  FAULT_CHECK(kCallOpen, path, NULL);
  return real_fn(dirfd, MAP1(path), flags, mode);
}

EXPORT int creat(const char* path, mode_t mode) {
  REAL("creat", int, const char*, mode_t);
  FAULT_CHECK(kCallOpen, path, NULL);
  return real_fn(MAP1(path), mode);
}

EXPORT int creat64(const char* path, mode_t mode) {
  REAL("creat64", int, const char*, mode_t);
  FAULT_CHECK(kCallOpen, path, NULL);
  return real_fn(MAP1(path), mode);
}

EXPORT int access(const char* path, int mode) {
  REAL("access", int, const char*, int);
  return real_fn(MAP1(path), mode);
}

EXPORT int faccessat(int dirfd, const char* path, int mode, int flags) {
  REAL("faccessat", int, int, const char*, int, int);
  return real_fn(dirfd, MAP1(path), mode, flags);
}

EXPORT int stat(const char* path, struct stat* st) {
  REAL("stat", int, const char*, struct stat*);
  return real_fn(MAP1(path), st);
}

EXPORT int lstat(const char* path, struct stat* st) {
  REAL("lstat", int, const char*, struct stat*);
  return real_fn(MAP1(path), st);
}

EXPORT int fstatat(int dirfd, const char* path, struct stat* st, int flags) {
  REAL("fstatat", int, int, const char*, struct stat*, int);
  return real_fn(dirfd, MAP1(path), st, flags);
}

EXPORT int stat64(const char* path, struct stat64* st) {
  REAL("stat64", int, const char*, struct stat64*);
  return real_fn(MAP1(path), st);
}

EXPORT int lstat64(const char* path, struct stat64* st) {
  REAL("lstat64", int, const char*, struct stat64*);
  return real_fn(MAP1(path), st);
}

EXPORT int fstatat64(int dirfd, const char* path, struct stat64* st, int flags) {
  REAL("fstatat64", int, int, const char*, struct stat64*, int);
  return real_fn(dirfd, MAP1(path), st, flags);
}

EXPORT int statx(int dirfd, const char* path, int flags, unsigned mask, struct statx* st) {
  REAL("statx", int, int, const char*, int, unsigned, struct statx*);
  return real_fn(dirfd, MAP1(path), flags, mask, st);
}

EXPORT int mkdir(const char* path, mode_t mode) {
  REAL("mkdir", int, const char*, mode_t);
  FAULT_CHECK(kCallMkdir, path, NULL);
  return real_fn(MAP1(path), mode);
}

EXPORT int mkdirat(int dirfd, const char* path, mode_t mode) {
  REAL("mkdirat", int, int, const char*, mode_t);
  FAULT_CHECK(kCallMkdir, path, NULL);
  return real_fn(dirfd, MAP1(path), mode);
}

EXPORT int rmdir(const char* path) {
  REAL("rmdir", int, const char*);
  FAULT_CHECK(kCallUnlink, path, NULL);
  return real_fn(MAP1(path));
}

EXPORT int unlink(const char* path) {
  REAL("unlink", int, const char*);
  FAULT_CHECK(kCallUnlink, path, NULL);
  return real_fn(MAP1(path));
}

EXPORT int unlinkat(int dirfd, const char* path, int flags) {
  REAL("unlinkat", int, int, const char*, int);
  FAULT_CHECK(kCallUnlink, path, NULL);
  return real_fn(dirfd, MAP1(path), flags);
}

EXPORT int remove(const char* path) {
  REAL("remove", int, const char*);
  FAULT_CHECK(kCallUnlink, path, NULL);
  return real_fn(MAP1(path));
}

EXPORT int rename(const char* from, const char* to) {
  REAL("rename", int, const char*, const char*);
  FAULT_CHECK(kCallRename, from, to);
  return real_fn(MAP1(from), MAP2(to));
}

EXPORT int renameat(int fromfd, const char* from, int tofd, const char* to) {
  REAL("renameat", int, int, const char*, int, const char*);
  FAULT_CHECK(kCallRename, from, to);
  return real_fn(fromfd, MAP1(from), tofd, MAP2(to));
}

EXPORT int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  REAL("renameat2", int, int, const char*, int, const char*, unsigned);
  FAULT_CHECK(kCallRename, from, to);
  return real_fn(fromfd, MAP1(from), tofd, MAP2(to), flags);
}

EXPORT int chmod(const char* path, mode_t mode) {
  REAL("chmod", int, const char*, mode_t);
  return real_fn(MAP1(path), mode);
}

EXPORT int truncate(const char* path, off_t len) {
  REAL("truncate", int, const char*, off_t);
  FAULT_CHECK(kCallTruncate, path, NULL);
  return real_fn(MAP1(path), len);
}

EXPORT int truncate64(const char* path, off64_t len) {
  REAL("truncate64", int, const char*, off64_t);
  FAULT_CHECK(kCallTruncate, path, NULL);
  return real_fn(MAP1(path), len);
}

EXPORT DIR* opendir(const char* path) {
  return INTERPOSE_NEXT("opendir", DIR* (*)(const char*))(MAP1(path));
}
