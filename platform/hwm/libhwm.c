// Stand-in for the vendor library libhwm: accelerometer calibration through
// the driver's calibration requests, and its NVRAM copy.

#include "libhwm.h"

#include <android/log.h>
#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "hwm_driver.h"

#define HWM_TAG "HWM"
#define HWM_GRAVITY 9.8017f
#define HWM_MAX_SAMPLES 1000

// Converts m/s² to the driver's thousandths, rounded to nearest (0.0125 gives 13); NaN gives 0 and
// values beyond the int32 range are clamped to its ends.
static int32_t ToCounts(float v) {
  double c = (double)v * 1000.0;
  // Only NaN compares unequal to itself.
  if (!(c == c)) return 0;
  if (c > 2147483647.0) return INT32_MAX;
  if (c < -2147483648.0) return INT32_MIN;
  return (int32_t)lround(c);
}

static int ReadSample(int fd, float out[3]) {
  char text[64];
  memset(text, 0, sizeof text);
  if (ioctl(fd, GSENSOR_IOCTL_READ_SENSORDATA, text) < 0) return -1;
  text[sizeof text - 1] = '\0';
  unsigned int raw[3] = {0, 0, 0};
  if (sscanf(text, "%x %x %x", &raw[0], &raw[1], &raw[2]) != 3) return -1;
  // The driver's hex words are two's-complement, so the int32 cast restores the sign: "fffffc18"
  // is -1000, which gives -1.0 m/s².
  for (int i = 0; i < 3; i++) out[i] = (float)(int32_t)raw[i] / 1000.0f;
  return 0;
}

int gsensor_get_cali(int fd, HwmSensorData* cali) {
  if (cali == NULL) return -1;
  int32_t counts[3] = {0, 0, 0};
  if (ioctl(fd, GSENSOR_IOCTL_GET_CALI, counts) < 0) return -1;
  cali->x = (float)counts[0] / 1000.0f;
  cali->y = (float)counts[1] / 1000.0f;
  cali->z = (float)counts[2] / 1000.0f;
  return 0;
}

int gsensor_set_cali(int fd, HwmSensorData* cali) {
  if (cali == NULL) return -1;
  int32_t counts[3] = {ToCounts(cali->x), ToCounts(cali->y), ToCounts(cali->z)};
  return ioctl(fd, GSENSOR_IOCTL_SET_CALI, counts) < 0 ? -1 : 0;
}

// The clear request carries no payload, so no third argument is passed.
int gsensor_rst_cali(int fd) { return ioctl(fd, GSENSOR_IOCTL_CLR_CALI) < 0 ? -1 : 0; }

// Waits between two samples as the measurement does on a handset. The
// monotonic clock keeps this out of the simulated drivers' pacing record.
static void SamplePause(int period_ms) {
  struct timespec ts = {period_ms / 1000, (long)(period_ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
  }
}

int gsensor_calibration(int fd, int period_ms, int count, int tolerance_pct, int trace,
                        HwmSensorData* cali) {
  // Bounds are checked before any driver request, so bad arguments leave the driver untouched.
  if (cali == NULL || count < 1 || count > HWM_MAX_SAMPLES || tolerance_pct < 0 || period_ms < 0) return -1;
  HwmSensorData current;
  // The current calibration is read first because samples already include it; the result is the
  // current offset minus the remaining error.
  if (gsensor_get_cali(fd, &current) != 0) return -1;

  double sum[3] = {0, 0, 0};
  float lo[3], hi[3];
  for (int n = 0; n < count; n++) {
    float s[3];
    // The pause comes only between samples, so `count` samples take `count - 1` periods.
    if (n > 0) SamplePause(period_ms);
    if (ReadSample(fd, s) != 0) {
      __android_log_print(ANDROID_LOG_ERROR, HWM_TAG, "calibration: sample %d unreadable", n);
      return -1;
    }
    if (trace) __android_log_print(ANDROID_LOG_DEBUG, HWM_TAG, "calibration sample %d: %f %f %f", n, s[0], s[1], s[2]);
    for (int i = 0; i < 3; i++) {
      sum[i] += s[i];
      // The first sample sets lo and hi, so the arrays need no other start value.
      if (n == 0 || s[i] < lo[i]) lo[i] = s[i];
      if (n == 0 || s[i] > hi[i]) hi[i] = s[i];
    }
  }
  // The spread limit is a percentage of one g: a tolerance of 5 allows about 0.49 m/s² per axis.
  const float limit = HWM_GRAVITY * (float)tolerance_pct / 100.0f;
  float mean[3];
  for (int i = 0; i < 3; i++) {
    mean[i] = (float)(sum[i] / count);
    if (hi[i] - lo[i] > limit) {
      __android_log_print(ANDROID_LOG_ERROR, HWM_TAG, "calibration: device moving (axis %d spread %f)", i, hi[i] - lo[i]);
      return -1;
    }
  }
  // A device lying flat reads (0, 0, ±g); anything far from that is not flat.
  if (fabsf(mean[2]) < HWM_GRAVITY * 0.5f) {
    __android_log_print(ANDROID_LOG_ERROR, HWM_TAG, "calibration: device not flat (z %f)", mean[2]);
    return -1;
  }
  // The target keeps the sign of the measured z, so face up and face down both work. For example,
  // mean z -9.5 gives target -9.8017 and a z correction of -0.3017.
  const float target_z = mean[2] < 0 ? -HWM_GRAVITY : HWM_GRAVITY;
  cali->x = current.x - mean[0];
  cali->y = current.y - mean[1];
  cali->z = current.z + (target_z - mean[2]);
  return 0;
}

// Creates every directory above the last path component; existing ones are accepted, and paths of
// 256 characters or more fail.
static int MakeParents(const char* path) {
  char dir[256];
  int n = snprintf(dir, sizeof dir, "%s", path);
  if (n < 0 || (size_t)n >= sizeof dir) return -1;
  for (char* p = dir + 1; *p; p++) {
    if (*p != '/') continue;
    *p = '\0';
    if (mkdir(dir, 0770) != 0 && errno != EEXIST) return -1;
    *p = '/';
  }
  return 0;
}

int gsensor_write_nvram(HwmSensorData* cali) {
  if (cali == NULL) return -1;
  if (MakeParents(HWM_NVRAM_ACC_PATH) != 0) return -1;
  // O_TRUNC replaces any earlier record.
  int fd = open(HWM_NVRAM_ACC_PATH, O_WRONLY | O_CREAT | O_TRUNC, 0660);
  if (fd < 0) return -1;
  float v[3] = {cali->x, cali->y, cali->z};
  ssize_t n = write(fd, v, sizeof v);
  int sync_rc = fsync(fd);
  int close_rc = close(fd);
  // Succeeds only when all 12 bytes were written and both fsync and close succeeded.
  return (n == (ssize_t)sizeof v && sync_rc == 0 && close_rc == 0) ? 0 : -1;
}
