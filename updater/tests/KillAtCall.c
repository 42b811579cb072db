// Crash injection for the swap tests. Preloaded into a test's child
// program, it kills the process with SIGKILL right before the Nth call of
// rename, renameat, renameat2, unlink, unlinkat or remove on a path under a
// given prefix, so a test can stop the program between any two steps that
// change the working directory.
//
//   KILL_AT_CALL=N     the call that is never made (1 = the first)
//   KILL_UNDER=/prefix only calls whose (first) path starts with it count
//
// Without KILL_AT_CALL every call passes straight through.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static int g_calls;

static void MaybeDie(const char* path) {
  const char* at = getenv("KILL_AT_CALL");
  const char* under = getenv("KILL_UNDER");
  if (at == NULL || path == NULL) return;
  if (under != NULL && strncmp(path, under, strlen(under)) != 0) return;
  if (++g_calls == atoi(at)) kill(getpid(), SIGKILL);
}

#define REAL(ret, name, ...)                                           \
  static ret (*real_fn)(__VA_ARGS__) = NULL;                           \
  if (real_fn == NULL) real_fn = (ret(*)(__VA_ARGS__))dlsym(RTLD_NEXT, name)

EXPORT int rename(const char* from, const char* to) {
  REAL(int, "rename", const char*, const char*);
  MaybeDie(from);
  return real_fn(from, to);
}

EXPORT int renameat(int fromfd, const char* from, int tofd, const char* to) {
  REAL(int, "renameat", int, const char*, int, const char*);
  MaybeDie(from);
  return real_fn(fromfd, from, tofd, to);
}

EXPORT int renameat2(int fromfd, const char* from, int tofd, const char* to, unsigned flags) {
  REAL(int, "renameat2", int, const char*, int, const char*, unsigned);
  MaybeDie(from);
  return real_fn(fromfd, from, tofd, to, flags);
}

EXPORT int unlink(const char* path) {
  REAL(int, "unlink", const char*);
  MaybeDie(path);
  return real_fn(path);
}

EXPORT int unlinkat(int dirfd, const char* path, int flags) {
  REAL(int, "unlinkat", int, const char*, int);
  MaybeDie(path);
  return real_fn(dirfd, path, flags);
}

EXPORT int remove(const char* path) {
  REAL(int, "remove", const char*);
  MaybeDie(path);
  return real_fn(path);
}
