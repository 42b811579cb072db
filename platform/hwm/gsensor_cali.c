// The accelerometer driver's calibration side for the simulated handset.
//
// Preloaded ahead of libhandset_sim.so, this library watches descriptors of
// "/dev/gsensor" and
//   - adds a configurable sensor bias and the driver calibration to every
//     data text the simulated driver returns;
//   - answers the calibration requests of hwm_driver.h (set, get, clear).
// Settings are read from <HANDSET_ROOT>/sim/gsensor, re-read when the file
// changes: a line "bias <x> <y> <z>" in m/s², and a line "fail <request>..."
// naming calibration requests ("set", "get", "clear") that fail with EIO.
// Everything else passes through to the next library.

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "../interpose/interpose.h"
#include "include/hwm_driver.h"

#define EXPORT INTERPOSE_EXPORT
#define MAX_FDS 4096

static unsigned char g_is_gsensor[MAX_FDS];
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static int32_t g_cali[3];  // thousandths of m/s²
static int32_t g_bias[3];
enum { FAIL_SET = 1, FAIL_GET = 2, FAIL_CLEAR = 4 };
static int g_fail;
static struct timespec g_bias_mtime;
static off_t g_bias_size = -1;

static void Track(int fd, const char* path) {
  if (fd < 0 || fd >= MAX_FDS) return;
  __atomic_store_n(&g_is_gsensor[fd], (unsigned char)(path && strcmp(path, "/dev/gsensor") == 0), __ATOMIC_RELAXED);
}

static int IsGsensor(int fd) {
  return fd >= 0 && fd < MAX_FDS && __atomic_load_n(&g_is_gsensor[fd], __ATOMIC_RELAXED);
}

static int OpenHook(interpose_open_fn next, const char* path, int flags, mode_t mode) {
  int fd = next(path, flags, mode);
  Track(fd, path);
  return fd;
}

INTERPOSE_OPEN_WRAPPERS(OpenHook)

EXPORT int close(int fd) {
  Track(fd, NULL);
  return INTERPOSE_NEXT("close", int (*)(int))(fd);
}

static void ParseFail(const char* words) {
  g_fail = 0;
  if (strstr(words, "set") != NULL) g_fail |= FAIL_SET;
  if (strstr(words, "get") != NULL) g_fail |= FAIL_GET;
  if (strstr(words, "clear") != NULL) g_fail |= FAIL_CLEAR;
}

// Re-reads the settings file when it changed (mutex held).
static void RefreshBias(void) {
  const char* root = getenv("HANDSET_ROOT");
  if (root == NULL || *root == '\0') return;
  char path[512];
  int n = snprintf(path, sizeof path, "%s/sim/gsensor", root);
  if (n < 0 || (size_t)n >= sizeof path) return;
  struct stat st;
  if (stat(path, &st) != 0) {
    g_bias[0] = g_bias[1] = g_bias[2] = 0;
    g_fail = 0;
    g_bias_size = -1;
    return;
  }
  if (st.st_size == g_bias_size && st.st_mtim.tv_sec == g_bias_mtime.tv_sec &&
      st.st_mtim.tv_nsec == g_bias_mtime.tv_nsec)
    return;
  g_bias_size = st.st_size;
  g_bias_mtime = st.st_mtim;
  FILE* f = fopen(path, "r");
  if (f == NULL) return;
  g_fail = 0;
  char line[256];
  while (fgets(line, sizeof line, f) != NULL) {
    double b[3];
    if (sscanf(line, " bias %lf %lf %lf", &b[0], &b[1], &b[2]) == 3) {
      for (int i = 0; i < 3; i++) g_bias[i] = (int32_t)(b[i] * 1000.0);
    } else if (strncmp(line, "fail ", 5) == 0) {
      ParseFail(line + 5);
    }
  }
  fclose(f);
}

// True (errno EIO) when the settings make request `which` fail.
static int Failing(int which) {
  pthread_mutex_lock(&g_mutex);
  RefreshBias();
  int fail = (g_fail & which) != 0;
  pthread_mutex_unlock(&g_mutex);
  if (fail) errno = EIO;
  return fail;
}

static int NextIoctl(int fd, unsigned long req, void* arg) {
  return INTERPOSE_NEXT("ioctl", int (*)(int, unsigned long, ...))(fd, req, arg);
}

static int AdjustSample(char* text) {
  unsigned int raw[3] = {0, 0, 0};
  text[63] = '\0';
  int got = sscanf(text, "%x %x %x", &raw[0], &raw[1], &raw[2]);
  if (got < 1) return 0;
  pthread_mutex_lock(&g_mutex);
  RefreshBias();
  int32_t v[3];
  for (int i = 0; i < 3; i++) v[i] = (int32_t)((uint32_t)raw[i] + (uint32_t)g_bias[i] + (uint32_t)g_cali[i]);
  pthread_mutex_unlock(&g_mutex);
  memset(text, 0, 64);
  snprintf(text, 64, "%x %x %x", (unsigned)v[0], (unsigned)v[1], (unsigned)v[2]);
  return 0;
}

EXPORT int ioctl(int fd, unsigned long req, ...) {
  va_list ap;
  va_start(ap, req);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  if (!IsGsensor(fd)) return NextIoctl(fd, req, arg);
  switch (req) {
    case GSENSOR_IOCTL_READ_SENSORDATA: {
      int rc = NextIoctl(fd, req, arg);
      if (rc >= 0 && arg != NULL) AdjustSample((char*)arg);
      return rc;
    }
    case GSENSOR_IOCTL_SET_CALI:
      if (Failing(FAIL_SET)) return -1;
      if (arg == NULL) {
        errno = EFAULT;
        return -1;
      }
      pthread_mutex_lock(&g_mutex);
      memcpy(g_cali, arg, sizeof g_cali);
      pthread_mutex_unlock(&g_mutex);
      return 0;
    case GSENSOR_IOCTL_GET_CALI:
      if (Failing(FAIL_GET)) return -1;
      if (arg == NULL) {
        errno = EFAULT;
        return -1;
      }
      pthread_mutex_lock(&g_mutex);
      memcpy(arg, g_cali, sizeof g_cali);
      pthread_mutex_unlock(&g_mutex);
      return 0;
    case GSENSOR_IOCTL_CLR_CALI:
      if (Failing(FAIL_CLEAR)) return -1;
      pthread_mutex_lock(&g_mutex);
      memset(g_cali, 0, sizeof g_cali);
      pthread_mutex_unlock(&g_mutex);
      return 0;
    default:
      return NextIoctl(fd, req, arg);
  }
}
