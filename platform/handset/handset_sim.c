// Simulated handset sensor drivers.
//
// Preloaded into korvod (ahead of libhandset_sandbox.so) or linked into a test
// program, this library plays the three kernel drivers "/dev/gsensor",
// "/dev/msensor" and "/dev/gyroscope": it interposes open/close/ioctl, answers
// every request of the driver interface with its payload, keeps a simulated
// clock (gettimeofday) that advances one sample period per magnetometer read,
// and records every write the daemon makes in <root>/sim/record.
//
// A device exists when its file exists in the sandbox (<root>/dev/...), so a
// test removes a device by not creating it. Everything else is steered by
// <root>/sim/control (re-read whenever it changes) and <root>/sim/motion (the
// motion script), or a recorded log in <root>/sim/replay (sim_replay.c); see
// docs/korvod.md. Nothing here allocates memory, so the
// daemon's no-allocation test can run with it in process.

#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "../interpose/interpose.h"
#include "sim_internal.h"

#define EXPORT INTERPOSE_EXPORT

// Request numbers as the drivers define them.
#define REQ_CONTROL 0x80048306ul
#define REQ_MFLAG 0x8002831Eul
#define REQ_OFLAG 0x8002831Ful
#define REQ_OPEN_STATUS 0x80048320ul
#define REQ_MAG_INIT 0x00008301ul
#define REQ_MAG_DATA 0x80048303ul
#define REQ_POSTURE 0x40048309ul
#define REQ_CALIDATA 0x4004830Aul
#define REQ_ACCEL_DATA 0x80048503ul
#define REQ_GFLAG 0x80048681ul
#define REQ_GYRO_DATA 0x400C8682ul

enum { KIND_NONE = 0, KIND_GSENSOR, KIND_MSENSOR, KIND_GYRO, KIND_ACCURACY };
#define MAX_FDS 4096

static unsigned char g_fd_kind[MAX_FDS];
static pthread_mutex_t g_mutex = PTHREAD_MUTEX_INITIALIZER;
static SimControl g_control;
static int64_t g_sim_us = -1;     // simulated wall clock
static int64_t g_motion_t0 = -1;  // sim time of the first magnetometer read
static int64_t g_replay_t0 = -1;  // sim time of the first replayed sample
static int64_t g_replay_real_t0 = 0;  // monotonic µs of the first replayed sample
static int g_replay_count = 0;
static int g_replay_ended = 0;
static int g_replay_held = 0;
static float g_replay_accel[3];

// ---- Real functions.

int sim_real_open(const char* path, int flags, mode_t mode) {
  return INTERPOSE_NEXT("open", interpose_open_fn)(path, flags, mode);
}

int sim_real_close(int fd) { return INTERPOSE_NEXT("close", int (*)(int))(fd); }

ssize_t sim_real_read(int fd, void* buf, size_t len) {
  return INTERPOSE_NEXT("read", ssize_t(*)(int, void*, size_t))(fd, buf, len);
}

ssize_t sim_real_write(int fd, const void* buf, size_t len) {
  return INTERPOSE_NEXT("write", ssize_t(*)(int, const void*, size_t))(fd, buf, len);
}

int sim_real_nanosleep(const struct timespec* req, struct timespec* rem) {
  return INTERPOSE_NEXT("nanosleep", int (*)(const struct timespec*, struct timespec*))(req, rem);
}

static int RealGettimeofday(struct timeval* tv, void* tz) {
  return INTERPOSE_NEXT("gettimeofday", int (*)(struct timeval*, void*))(tv, tz);
}

static int RealIoctl(int fd, unsigned long req, void* arg) {
  return INTERPOSE_NEXT("ioctl", int (*)(int, unsigned long, ...))(fd, req, arg);
}

int sim_path(const char* name, char* out, size_t size) {
  const char* root = getenv("HANDSET_ROOT");
  if (root == NULL || *root == '\0') return 0;
  int n = snprintf(out, size, "%s/sim/%s", root, name);
  return n > 0 && (size_t)n < size;
}

// ---- Clock.

static int64_t SimNowUsLocked(void) {
  if (g_sim_us < 0) {
    struct timeval tv;
    RealGettimeofday(&tv, NULL);
    g_sim_us = (int64_t)tv.tv_sec * 1000000 + (tv.tv_usec / 1000) * 1000;
  }
  return g_sim_us;
}

static int PeriodMsLocked(void) {
  if (g_control.period_ms > 0) return g_control.period_ms;
  return g_control.word[0] > 10 ? g_control.word[0] : 10;
}

static void SleepMs(int ms) {
  struct timespec ts = {ms / 1000, (long)(ms % 1000) * 1000000L};
  sim_real_nanosleep(&ts, NULL);
}

// ---- Device bookkeeping.

static int DeviceKind(const char* path) {
  if (path == NULL) return KIND_NONE;
  if (strcmp(path, "/dev/gsensor") == 0) return KIND_GSENSOR;
  if (strcmp(path, "/dev/msensor") == 0) return KIND_MSENSOR;
  if (strcmp(path, "/dev/gyroscope") == 0) return KIND_GYRO;
  if (strcmp(path, "/sys/bus/platform/drivers/gsensor/accuracy") == 0) return KIND_ACCURACY;
  return KIND_NONE;
}

static int Track(int fd, const char* path) {
  if (fd >= 0 && fd < MAX_FDS) __atomic_store_n(&g_fd_kind[fd], (unsigned char)DeviceKind(path), __ATOMIC_RELAXED);
  return fd;
}

static int KindOf(int fd) {
  if (fd < 0 || fd >= MAX_FDS) return KIND_NONE;
  return __atomic_load_n(&g_fd_kind[fd], __ATOMIC_RELAXED);
}

static int OpenHook(interpose_open_fn next, const char* path, int flags, mode_t mode) {
  return Track(next(path, flags, mode), path);
}

INTERPOSE_OPEN_WRAPPERS(OpenHook)

EXPORT int close(int fd) {
  if (fd >= 0 && fd < MAX_FDS) __atomic_store_n(&g_fd_kind[fd], KIND_NONE, __ATOMIC_RELAXED);
  return sim_real_close(fd);
}

// ---- Requests.

static int Failing(unsigned long req) {
  for (int i = 0; i < g_control.fail_count; ++i) {
    if (g_control.fail[i] == req) return 1;
  }
  return 0;
}

static int Fail(int err) {
  errno = err;
  return -1;
}

// The driver's text: three hexadecimal counts of 1/1000 unit; `counts`
// receives them.
static void FormatSample(char* text, const float v[3], int32_t counts[3]) {
  for (int i = 0; i < 3; ++i) counts[i] = (int32_t)(v[i] * 1000.0f);
  memset(text, 0, 64);
  snprintf(text, 64, "%x %x %x", (unsigned)counts[0], (unsigned)counts[1], (unsigned)counts[2]);
}

// The motion model's sample for the current simulated time.
static void CurrentSample(float accel[3], float mag[3], int record_truth) {
  int64_t now = SimNowUsLocked();
  if (g_motion_t0 < 0) g_motion_t0 = now;
  float truth[6];
  sim_motion_sample((double)(now - g_motion_t0) / 1e6, accel, mag, truth);
  if (record_truth && g_control.truth) {
    int32_t t[6];
    for (int i = 0; i < 6; ++i) t[i] = (int32_t)(truth[i] * 1000.0f);
    sim_record(now / 1000, "truth", t, 6);
  }
}

// Replay: the next recorded sample sets the clock (first sample at the
// current time) and both readings; the real wait for the recorded pace is
// returned in ms (negative: wait in any case). After the last sample the magnetometer reads zero (the
// daemon then skips its processing), time moves on 10 ms per read, and one
// "replayend" record carries the number of samples played.
static int ReplayStep(float mag[3]) {
  SimReplaySample r;
  if (g_control.replay_hold && !g_replay_ended && g_replay_count == 0) {
    // Held before the first sample: the daemon runs, reads zeros, and one
    // "replayhold" record tells that it got this far.
    g_sim_us = SimNowUsLocked() + 10000;
    mag[0] = mag[1] = mag[2] = 0.0f;
    if (!g_replay_held) sim_record(g_sim_us / 1000, "replayhold", NULL, 0);
    g_replay_held = 1;
    return -10;
  }
  if (sim_replay_next(&r)) {
    int64_t now = SimNowUsLocked();
    struct timespec mono;
    clock_gettime(CLOCK_MONOTONIC, &mono);
    int64_t real_us = (int64_t)mono.tv_sec * 1000000 + mono.tv_nsec / 1000;
    if (g_replay_t0 < 0) {
      g_replay_t0 = now;
      g_replay_real_t0 = real_us;
    }
    // The recorded pace keeps to the log's schedule, whatever each cycle cost.
    int64_t ahead_us = g_replay_real_t0 + r.t_us - real_us;
    int wait_ms = ahead_us > 0 ? (int)(ahead_us / 1000) : 0;
    g_sim_us = g_replay_t0 + r.t_us;
    memcpy(g_replay_accel, r.accel, sizeof g_replay_accel);
    memcpy(mag, r.mag, 3 * sizeof(float));
    ++g_replay_count;
    return wait_ms;
  }
  g_sim_us = SimNowUsLocked() + 10000;
  memset(g_replay_accel, 0, sizeof g_replay_accel);
  mag[0] = mag[1] = mag[2] = 0.0f;
  if (!g_replay_ended) {
    int32_t count = g_replay_count;
    sim_record(g_sim_us / 1000, "replayend", &count, 1);
    g_replay_ended = 1;
  }
  return 10;
}

static void WaitForEnable(void) {
  for (;;) {
    pthread_mutex_lock(&g_mutex);
    sim_control_refresh(&g_control);
    int enabled = g_control.mflag || g_control.oflag || g_control.gflag;
    pthread_mutex_unlock(&g_mutex);
    if (enabled) return;
    SleepMs(2);
  }
}

static int HandleRequest(int kind, unsigned long req, void* arg) {
  if (req == REQ_OPEN_STATUS && kind == KIND_MSENSOR) {
    pthread_mutex_lock(&g_mutex);
    sim_control_refresh(&g_control);
    int fail = Failing(req);
    pthread_mutex_unlock(&g_mutex);
    if (fail) return Fail(EIO);
    WaitForEnable();
    if (arg != NULL) *(int32_t*)arg = 1;
    pthread_mutex_lock(&g_mutex);
    sim_record(SimNowUsLocked() / 1000, "openstatus", NULL, 0);
    pthread_mutex_unlock(&g_mutex);
    return 0;
  }

  pthread_mutex_lock(&g_mutex);
  sim_control_refresh(&g_control);
  int result = 0;
  int realtime_wait = 0;
  if (Failing(req)) {
    result = Fail(EIO);
  } else if (kind == KIND_MSENSOR) {
    switch (req) {
      case REQ_CONTROL:
        memcpy(arg, g_control.word, sizeof g_control.word);
        break;
      case REQ_MFLAG:
        *(int16_t*)arg = (int16_t)g_control.mflag;
        break;
      case REQ_OFLAG:
        *(int16_t*)arg = (int16_t)g_control.oflag;
        break;
      case REQ_MAG_INIT:
        sim_record(SimNowUsLocked() / 1000, "init", NULL, 0);
        break;
      case REQ_MAG_DATA: {
        float accel[3], mag[3];
        if (g_control.replay) {
          int wait_ms = ReplayStep(mag);
          realtime_wait = wait_ms < 0 ? -wait_ms : (g_control.realtime || g_replay_ended ? wait_ms : 0);
        } else {
          g_sim_us = SimNowUsLocked() + (int64_t)PeriodMsLocked() * 1000;
          CurrentSample(accel, mag, 1);
          realtime_wait = g_control.realtime ? PeriodMsLocked() : 0;
        }
        if (g_control.mag_zero) mag[0] = mag[1] = mag[2] = 0.0f;
        int32_t counts[3];
        FormatSample((char*)arg, mag, counts);
        if (g_control.truth || (g_control.replay && g_replay_count > 0 && !g_replay_ended)) {
          sim_record(SimNowUsLocked() / 1000, "mag", counts, 3);
        }
        break;
      }
      case REQ_POSTURE:
        sim_record(SimNowUsLocked() / 1000, "posture", (const int32_t*)arg, 4);
        break;
      case REQ_CALIDATA:
        sim_record(SimNowUsLocked() / 1000, "calidata", (const int32_t*)arg, 7);
        break;
      default:
        result = Fail(ENOTTY);
    }
  } else if (kind == KIND_GSENSOR && req == REQ_ACCEL_DATA) {
    float accel[3], mag[3];
    int32_t counts[3];
    if (g_control.replay) {
      memcpy(accel, g_replay_accel, sizeof accel);
    } else {
      CurrentSample(accel, mag, 0);
    }
    FormatSample((char*)arg, accel, counts);
  } else if (kind == KIND_GYRO && req == REQ_GFLAG) {
    *(int32_t*)arg = g_control.gflag;
  } else if (kind == KIND_GYRO && req == REQ_GYRO_DATA) {
    sim_record(SimNowUsLocked() / 1000, "gyro", (const int32_t*)arg, 4);
  } else {
    result = Fail(ENOTTY);
  }
  pthread_mutex_unlock(&g_mutex);
  if (realtime_wait > 0) SleepMs(realtime_wait);
  return result;
}

EXPORT int ioctl(int fd, unsigned long req, ...) {
  va_list ap;
  va_start(ap, req);
  void* arg = va_arg(ap, void*);
  va_end(ap);
  int kind = KindOf(fd);
  if (kind == KIND_NONE || kind == KIND_ACCURACY) return RealIoctl(fd, req, arg);
  return HandleRequest(kind, req, arg);
}

// The accuracy file stays a plain file; each write to it is also recorded.
EXPORT ssize_t write(int fd, const void* buf, size_t len) {
  ssize_t n = sim_real_write(fd, buf, len);
  if (KindOf(fd) == KIND_ACCURACY && n > 0) {
    char text[40];
    size_t k = (size_t)n < sizeof text - 1 ? (size_t)n : sizeof text - 1;
    memcpy(text, buf, k);
    text[k] = '\0';
    pthread_mutex_lock(&g_mutex);
    sim_record_text(SimNowUsLocked() / 1000, "accuracy", text);
    pthread_mutex_unlock(&g_mutex);
  }
  return n;
}

// ---- Clock and sleeps.

EXPORT int gettimeofday(struct timeval* tv, void* tz) {
  (void)tz;
  pthread_mutex_lock(&g_mutex);
  int64_t now = SimNowUsLocked();
  pthread_mutex_unlock(&g_mutex);
  tv->tv_sec = (time_t)(now / 1000000);
  tv->tv_usec = (suseconds_t)(now % 1000000);
  return 0;
}

static int PacingSleep(int64_t us) {
  pthread_mutex_lock(&g_mutex);
  sim_control_refresh(&g_control);
  int32_t ms = (int32_t)(us / 1000);
  sim_record(SimNowUsLocked() / 1000, "sleep", &ms, 1);
  int skip = g_control.skip_sleep;
  pthread_mutex_unlock(&g_mutex);
  return skip;
}

EXPORT int nanosleep(const struct timespec* req, struct timespec* rem) {
  if (req != NULL && PacingSleep((int64_t)req->tv_sec * 1000000 + req->tv_nsec / 1000)) return 0;
  return sim_real_nanosleep(req, rem);
}

EXPORT int usleep(useconds_t us) {
  if (PacingSleep(us)) return 0;
  struct timespec ts = {(time_t)(us / 1000000), (long)(us % 1000000) * 1000L};
  return sim_real_nanosleep(&ts, NULL);
}
