// The drivers' data texts, and where they go: whatever a driver writes,
// parsing reads within the 64-byte buffer and yields three finite values,
// and a run of such samples through the motion library (calibration,
// orientation, virtual gyroscope, pedometer, gestures) as the cycle hands
// them over keeps the calibrated readings finite.
//
// Input: texts separated by '\n', taken in pairs (magnetometer, then
// accelerometer), each cut to the driver's 63 bytes; at most kMaxPairs pairs.

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Daemon.h"
#include "DaemonState.h"
#include "FuzzCheck.h"
#include "LibAdapter.h"
#include "LibraryLock.h"
#include "MotionTypes.h"
#include "SensorDriver.h"

namespace {

const int kMaxPairs = 200;
char g_root[64] = "";

void RemoveRoot() {
  char cmd[96];
  snprintf(cmd, sizeof cmd, "rm -rf %s", g_root);
  if (system(cmd) != 0) fprintf(stderr, "could not remove %s\n", g_root);
}

// A private handset root (the library's calibration store lives there), and
// no drivers: every driver request fails, as with a handset whose outputs
// are refused.
void Setup() {
  if (g_root[0] != '\0') return;
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  unsetenv("PLATFORM_LOG_FILE");
  snprintf(g_root, sizeof g_root, "/tmp/korvod-text-fuzz-XXXXXX");
  if (mkdtemp(g_root) == nullptr) abort();
  setenv("HANDSET_ROOT", g_root, 1);
  atexit(RemoveRoot);
  char dir[128];
  snprintf(dir, sizeof dir, "%s/data", g_root);
  mkdir(dir, 0700);
  snprintf(dir, sizeof dir, "%s/data/data", g_root);
  mkdir(dir, 0700);
  Daemon_SetAccelFd(-1);
  Daemon_SetMagFd(-1);
  Daemon_SetGyroFd(-1);
}

// The next text of the input in a zeroed driver buffer, as the cycle holds
// it; false when the input is used up.
bool NextText(const uint8_t** data, size_t* size, char text[DRIVER_TEXT_SIZE]) {
  if (*size == 0) return false;
  memset(text, 0, DRIVER_TEXT_SIZE);
  const uint8_t* end = static_cast<const uint8_t*>(memchr(*data, '\n', *size));
  size_t length = end != nullptr ? static_cast<size_t>(end - *data) : *size;
  memcpy(text, *data, length < DRIVER_TEXT_SIZE - 1 ? length : DRIVER_TEXT_SIZE - 1);
  size_t used = end != nullptr ? length + 1 : length;
  *data += used;
  *size -= used;
  return true;
}

void Parse(const char* text, float out[3]) {
  Driver_ParseText(text, out);
  for (int i = 0; i < 3; ++i) FUZZ_CHECK(isfinite(out[i]) && fabsf(out[i]) <= 2147484.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  {
    LibraryLockGuard lock;
    _InitLib();
  }
  char mag_text[DRIVER_TEXT_SIZE];
  char accel_text[DRIVER_TEXT_SIZE];
  uint64_t now_ms = 1000000;
  for (int pair = 0; pair < kMaxPairs; ++pair) {
    if (!NextText(&data, &size, mag_text)) break;
    if (!NextText(&data, &size, accel_text)) memset(accel_text, 0, sizeof accel_text);
    float m[3];
    float a[3];
    Parse(mag_text, m);
    Parse(accel_text, a);
    MotionSample mag{};
    MotionSample accel{};
    mag.mag.x = m[0];
    mag.mag.y = m[1];
    mag.mag.z = m[2];
    mag.timestamp = now_ms;
    accel.acc.x = a[0];
    accel.acc.y = a[1];
    accel.acc.z = a[2];
    accel.timestamp = now_ms;
    now_ms += 10;
    // The cycle leaves an all-zero magnetometer reading alone.
    if (m[0] == 0.0f && m[1] == 0.0f && m[2] == 0.0f) continue;
    LibraryLockGuard lock;
    Daemon_ProcessSamples(&accel, &mag);
    // The magnetometer record is calibrated in place.
    FUZZ_CHECK(isfinite(mag.mag.x) && isfinite(mag.mag.y) && isfinite(mag.mag.z));
  }
  return 0;
}
