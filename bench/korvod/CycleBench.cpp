// Per-cycle cost of korvod's processing: one accelerometer and one
// magnetometer sample through both library halves in the daemon's order, the
// two posture outputs and the calibrated-data output. The samples are a
// recorded-style trace (figure-eight calibration wave, turns, a walk, with
// hard/soft iron and noise) made once up front; driver writes go to a stub.
//
// Prints CPU time per cycle, then re-runs itself under callgrind (when
// valgrind is installed) and prints instructions per cycle.
//
//   korvod_cycle_bench [--cycles N]

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <valgrind/callgrind.h>

#include "Daemon.h"
#include "DaemonState.h"
#include "LibAdapter.h"
#include "LibraryLock.h"
#include "MotionLib.h"
#include "MotionOutput.h"
#include "MotionTypes.h"

#include "../common/CpuClock.h"
#include "../common/MotionReadings.h"
#include "../common/RecordedSample.h"

// Driver stub: the bench's fake descriptors accept every request.
extern "C" int ioctl(int fd, unsigned long, ...) { return fd >= 900 ? 0 : -1; }

namespace {

const int kAccelFd = 900, kMagFd = 901, kGyroFd = 902;

// Attitude sweep: heading, pitch, roll over time; gravity and a 45 µT field
// at 60° inclination seen through hard and soft iron, plus noise.
std::vector<RecordedSample> MakeTrace(int n) {
  std::vector<RecordedSample> trace(n);
  TraceNoise noise;
  for (int i = 0; i < n; ++i) {
    double t = i * 0.01;
    // Fast enough (with the noise) that the stillness detector sees motion
    // and the magnetometer calibration keeps collecting and fitting.
    double h = fmod(t * 1.5, 2 * M_PI), p = 1.2 * sin(t * 1.8), r = 0.8 * sin(t * 2.9);
    double walk = (i / 1000) % 3 == 2 ? 2.5 * sin(2 * M_PI * 2.0 * t) : 0.0;
    const double hard[3] = {22, -14, 8}, soft[3] = {1.08, 0.93, 1.0};
    double a[3], m[3];
    MotionReadings(h, p, r, walk, hard, soft, a, m);
    trace[i] = RecordReadings(a, m, 0.3f, 0.4f, &noise);
  }
  return trace;
}

void RunCycles(const std::vector<RecordedSample>& trace, int first, int count) {
  MotionSample accel{}, mag{};
  for (int i = first; i < first + count; ++i) {
    FillSamples(trace[i % trace.size()], 1000000ull + static_cast<uint64_t>(i) * 10u, &accel, &mag);
    LibraryLockGuard lock;
    LibCal_SetGyroIdle(1);  // as the cycle does with the gyroscope present but not enabled
    Daemon_ProcessSamples(&accel, &mag);
  }
}

// Runs this program under callgrind for `cycles` measured cycles and returns
// the instructions counted, or -1.
long long CallgrindInstructions(const char* self, int cycles) {
  if (system("valgrind --version >/dev/null 2>&1") != 0) return -1;
  char out[] = "/tmp/korvod-callgrind-XXXXXX";
  int fd = mkstemp(out);
  if (fd < 0) return -1;
  close(fd);
  std::string cmd = std::string("valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=") + out +
                    " " + self + " --measure-only --cycles " + std::to_string(cycles) + " >/dev/null 2>&1";
  long long total = -1;
  if (system(cmd.c_str()) == 0) {
    FILE* f = fopen(out, "r");
    char line[512];
    while (f != nullptr && fgets(line, sizeof line, f) != nullptr) {
      if (strncmp(line, "totals:", 7) == 0 || strncmp(line, "summary:", 8) == 0) total = atoll(line + (line[0] == 't' ? 7 : 8));
    }
    if (f != nullptr) fclose(f);
  }
  unlink(out);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  int cycles = 20000;
  bool measure_only = false;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--cycles") == 0 && i + 1 < argc) cycles = atoi(argv[++i]);
    if (strcmp(argv[i], "--measure-only") == 0) measure_only = true;
  }
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  unsetenv("PLATFORM_LOG_FILE");
  // The calibration store goes to a scratch handset root through the linked
  // path sandbox, never to the build machine's /data.
  static char root[] = "/tmp/korvod-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("HANDSET_ROOT", root, 1);
  std::string data = std::string(root) + "/data";
  mkdir(data.c_str(), 0700);
  mkdir((data + "/data").c_str(), 0700);
  atexit([] { system((std::string("rm -rf ") + root).c_str()); });

  Daemon_SetAccelFd(kAccelFd);
  Daemon_SetMagFd(kMagFd);
  Daemon_SetGyroFd(kGyroFd);
  _InitLib();
  Output_ResetAveraging();
  const int warmup = 3000;  // past the magnitude ring and the first fits
  std::vector<RecordedSample> trace = MakeTrace(warmup + cycles);
  RunCycles(trace, 0, warmup);

  if (measure_only) {
    CALLGRIND_TOGGLE_COLLECT;
    RunCycles(trace, warmup, cycles);
    CALLGRIND_TOGGLE_COLLECT;
    return 0;
  }

  double t0 = ProcessCpuSeconds();
  RunCycles(trace, warmup, cycles);
  double cpu = ProcessCpuSeconds() - t0;
  printf("korvod cycle (both library halves + outputs), %d cycles\n", cycles);
  printf("  motion level %.2f (still below 0.17: this trace keeps calibrating), magnetometer accuracy %d\n", LibCal_MotionLevel(),
         LibCal_GetMagStatus(kSensorMag));
  printf("  CPU time per cycle:      %.2f us\n", cpu / cycles * 1e6);
  const int cg_cycles = cycles < 5000 ? cycles : 5000;
  long long instr = CallgrindInstructions(argv[0], cg_cycles);
  if (instr > 0) {
    printf("  instructions per cycle:  %.0f (callgrind, %d cycles)\n", static_cast<double>(instr) / cg_cycles, cg_cycles);
  } else {
    printf("  instructions per cycle:  n/a (valgrind not available)\n");
  }
  _CloseLib();
  return 0;
}
