#ifndef PLATFORM_INTERPOSE_INTERPOSE_H
#define PLATFORM_INTERPOSE_INTERPOSE_H

// Common pieces of the stand-ins that are put in front of the C library with
// LD_PRELOAD (or linked into a test program ahead of it): the path sandbox,
// the simulated sensor drivers and the accelerometer calibration registers.
//
// Each of them defines some C library functions itself and hands the call on
// to the next definition in the lookup order (another stand-in or the C
// library). Include this from C sources compiled with _GNU_SOURCE.

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stddef.h>
#include <sys/types.h>

#define INTERPOSE_EXPORT __attribute__((visibility("default")))

// The next definition of `name` after this library, looked up once and cast
// to `type`; NULL when there is none.
#define INTERPOSE_NEXT(name, type)                                           \
  __extension__({                                                            \
    static __typeof__(type) next_fn_;                                        \
    __typeof__(type) fn_ = __atomic_load_n(&next_fn_, __ATOMIC_ACQUIRE);     \
    if (fn_ == NULL) {                                                       \
      fn_ = (type)dlsym(RTLD_NEXT, name);                                    \
      __atomic_store_n(&next_fn_, fn_, __ATOMIC_RELEASE);                    \
    }                                                                        \
    fn_;                                                                     \
  })

// Declares `real_fn`, the next definition of `name` (returning `ret` and
// taking the remaining arguments), or returns -1 with ENOSYS from the
// enclosing function when there is none.
#define INTERPOSE_REAL(name, ret, ...)                                       \
  ret (*real_fn)(__VA_ARGS__) = INTERPOSE_NEXT(name, ret (*)(__VA_ARGS__));  \
  if (real_fn == NULL) {                                                     \
    errno = ENOSYS;                                                          \
    return (ret)-1;                                                          \
  }

// The mode argument of open(path, flags, ...): present only when the flags
// create a file.
static inline mode_t interpose_mode_arg(int flags, va_list ap) {
  if ((flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE) return (mode_t)va_arg(ap, int);
  return 0;
}

typedef int (*interpose_open_fn)(const char* path, int flags, ...);

// Defines open, open64, __open_2 and __open64_2. Each calls
//   int HOOK(interpose_open_fn next, const char* path, int flags, mode_t mode)
// with the next definition of open (open64 for the 64-bit names; the
// fortified __open_2 forms take no mode and mean the same as open) and
// returns what HOOK returns.
#define INTERPOSE_OPEN_WRAPPERS(HOOK)                                          \
  INTERPOSE_EXPORT int open(const char* path, int flags, ...) {                \
    va_list ap;                                                                \
    va_start(ap, flags);                                                       \
    mode_t mode = interpose_mode_arg(flags, ap);                               \
    va_end(ap);                                                                \
    return HOOK(INTERPOSE_NEXT("open", interpose_open_fn), path, flags, mode); \
  }                                                                            \
  INTERPOSE_EXPORT int open64(const char* path, int flags, ...) {              \
    va_list ap;                                                                \
    va_start(ap, flags);                                                       \
    mode_t mode = interpose_mode_arg(flags, ap);                               \
    va_end(ap);                                                                \
    return HOOK(INTERPOSE_NEXT("open64", interpose_open_fn), path, flags, mode); \
  }                                                                            \
  INTERPOSE_EXPORT int __open_2(const char* path, int flags) {                 \
    return HOOK(INTERPOSE_NEXT("open", interpose_open_fn), path, flags, 0);    \
  }                                                                            \
  INTERPOSE_EXPORT int __open64_2(const char* path, int flags) {               \
    return HOOK(INTERPOSE_NEXT("open64", interpose_open_fn), path, flags, 0);  \
  }

#endif
