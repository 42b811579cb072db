// Per-cycle cost of the motion algorithms: one accelerometer and one
// magnetometer sample through both library halves in the daemon's order, on
// a synthetic trace (a brisk figure-eight wave that makes the magnetometer
// calibration collect and fit, then a walk). Library events go to counting
// stubs instead of the daemon.
//
// Prints CPU time per cycle (walk average, wave average, worst cycle and
// what it ran), instructions per cycle under callgrind when valgrind is
// installed, and the heap allocations counted inside the cycles.
//
//   motion_cycle_bench [--measure walk|worst]

#include <malloc.h>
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

#include "EllipsoidFit.h"
#include "MotionLib.h"

#include "../common/CpuClock.h"
#include "../common/MotionReadings.h"
#include "../common/RecordedSample.h"

extern "C" void* __libc_malloc(size_t);
extern "C" void* __libc_calloc(size_t, size_t);
extern "C" void* __libc_realloc(void*, size_t);

namespace {
bool g_counting = false;
long g_allocations = 0;
int g_fits = 0;       // magnetometer calibrations accepted in the current cycle
int g_progress = 0;   // geometry evaluations in the current cycle
}  // namespace

extern "C" void* malloc(size_t n) {
  if (g_counting) g_allocations++;
  return __libc_malloc(n);
}
extern "C" void* calloc(size_t a, size_t b) {
  if (g_counting) g_allocations++;
  return __libc_calloc(a, b);
}
extern "C" void* realloc(void* p, size_t n) {
  if (g_counting) g_allocations++;
  return __libc_realloc(p, n);
}

int Tavi_LibCalHandler(int sensor, int event, void* data) {
  if (sensor == 0 && event == 3 && data) memset(data, 0, sizeof(AccelOffsetRecord));
  if (sensor == 2 && event == 2) g_fits++;
  if (sensor == 2 && event == 5) g_progress++;
  return 0;
}
int Tavi_LibMuiHandler(int, int, void*) { return 0; }

namespace {

const int kWaveCycles = 3000;  // 30 s of figure-eight wave at 100 Hz
const int kWalkCycles = 3000;  // 30 s of walking

std::vector<RecordedSample> MakeTrace() {
  std::vector<RecordedSample> trace(kWaveCycles + kWalkCycles);
  TraceNoise noise;
  for (size_t i = 0; i < trace.size(); ++i) {
    double t = i * 0.01;
    bool wave = (int)i < kWaveCycles;
    double u = t / 8.0;
    double h = wave ? 4 * M_PI * u : 0.5, p = wave ? 1.2 * sin(2 * M_PI * 1.5 * u) : 0.1;
    double r = wave ? 0.9 * sin(2 * M_PI * 2.5 * u) : 0.05;
    double walk = wave ? 0.0 : 2.6 * sin(2 * M_PI * 1.8 * t);
    const double hard[3] = {30, -22, 15}, soft[3] = {1.12, 0.88, 1.05};
    double a[3], m[3];
    MotionReadings(h, p, r, walk, hard, soft, a, m);
    trace[i] = RecordReadings(a, m, 0.05f, 0.4f, &noise);
  }
  return trace;
}

void Cycle(const RecordedSample& s, uint64_t ts) {
  MotionSample accel, mag;
  memset(&accel, 0, sizeof accel);
  memset(&mag, 0, sizeof mag);
  FillSamples(s, ts, &accel, &mag);
  LibCal_SetGyroIdle(1);
  LibMui_ProcessData(0, &accel, 1);
  LibCal_ProcessData(0, &accel, 1);
  LibCal_UpdateMotionLevel(&accel, 1);
  LibCal_ProcessData(2, &mag, 1);
  LibMui_ProcessData(2, &mag, 1);
}

void OpenLibraries() {
  MuiConfig mui;
  memset(&mui, 0, sizeof mui);
  mui.tilt = {1, 5, 1, 1.2f, 0.4f, 0.7f, -0.3f};
  CalConfig cal = {3, 3};
  int mui_rc = LibMui_Open(&mui);
  int cal_rc = LibCal_Open(&cal);
  if (mui_rc != 0 || (cal_rc != 0 && cal_rc != 6)) {
    fprintf(stderr, "library open failed: MUI %d, CAL %d\n", mui_rc, cal_rc);
    exit(1);
  }
}

struct Worst {
  double seconds = 0;
  int index = -1;
  int fits = 0, evaluations = 0;
  int total_fits = 0, total_evaluations = 0;
};

// One pass over the trace: per-cycle CPU times; `collect` limits callgrind
// collection to one cycle index (-1: the walk part).
void Run(const std::vector<RecordedSample>& trace, double* wave_s, double* walk_s, Worst* worst, int collect) {
  OpenLibraries();
  *wave_s = *walk_s = 0;
  double segment_start = 0;
  for (size_t i = 0; i < trace.size(); i++) {
    g_fits = g_progress = 0;
    bool walk_part = (int)i >= kWaveCycles;
    bool cg = (collect == -1 && walk_part) || collect == (int)i;
    if (cg) CALLGRIND_TOGGLE_COLLECT;
    // Segment averages time whole segments (the CPU clock costs about a
    // microsecond per read); per-cycle times are taken only when asked for.
    if (i == 0 || (int)i == kWaveCycles) segment_start = ProcessCpuSeconds();
    g_counting = true;
    double t0 = worst ? ProcessCpuSeconds() : 0;
    Cycle(trace[i], 1000000ull + i * 10u);
    double dt = worst ? ProcessCpuSeconds() - t0 : 0;
    g_counting = false;
    if (cg) CALLGRIND_TOGGLE_COLLECT;
    if ((int)i == kWaveCycles - 1) *wave_s = ProcessCpuSeconds() - segment_start;
    if (i == trace.size() - 1) *walk_s = ProcessCpuSeconds() - segment_start;
    if (worst) {
      worst->total_fits += g_fits;
      worst->total_evaluations += g_progress;
    }
    // The worst cycle is the costliest one that accepted a fit (the fit and
    // the geometry both ran); timer noise makes any other choice arbitrary.
    if (worst && g_fits > 0 && dt > worst->seconds) {
      worst->seconds = dt;
      worst->index = (int)i;
      worst->fits = g_fits;
      worst->evaluations = g_progress;
    }
  }
  LibCal_Close();
  LibMui_Close();
}

long long Callgrind(const char* self, const char* what) {
  if (system("valgrind --version >/dev/null 2>&1") != 0) return -1;
  char out[] = "/tmp/motion-callgrind-XXXXXX";
  int fd = mkstemp(out);
  if (fd < 0) return -1;
  close(fd);
  std::string cmd = std::string("valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=") + out + " " +
                    self + " --measure " + what + " >/dev/null 2>&1";
  long long total = -1;
  if (system(cmd.c_str()) == 0) {
    FILE* f = fopen(out, "r");
    char line[512];
    while (f && fgets(line, sizeof line, f)) {
      if (strncmp(line, "totals:", 7) == 0) total = atoll(line + 7);
      if (strncmp(line, "summary:", 8) == 0) total = atoll(line + 8);
    }
    if (f) fclose(f);
  }
  unlink(out);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  unsetenv("PLATFORM_LOG_FILE");
  static char root[] = "/tmp/motion-bench-XXXXXX";
  if (mkdtemp(root) == nullptr) return 1;
  setenv("HANDSET_ROOT", root, 1);
  // The store creates only its own directory; its parents exist on a handset.
  mkdir((std::string(root) + "/data").c_str(), 0700);
  mkdir((std::string(root) + "/data/data").c_str(), 0700);
  atexit([] { system((std::string("rm -rf ") + root).c_str()); });

  std::vector<RecordedSample> trace = MakeTrace();
  double wave_s, walk_s;
  if (argc == 3 && strcmp(argv[1], "--measure") == 0) {
    int collect = strcmp(argv[2], "walk") == 0 ? -1 : atoi(argv[2]);
    Run(trace, &wave_s, &walk_s, nullptr, collect);
    return 0;
  }

  // Warm-up pass, a timed pass for the averages, and a pass timing every
  // cycle for the worst one (the library reopens in between).
  Worst worst;
  Run(trace, &wave_s, &walk_s, nullptr, -2);
  g_allocations = 0;
  Run(trace, &wave_s, &walk_s, nullptr, -2);
  double unused_wave, unused_walk;
  Run(trace, &unused_wave, &unused_walk, &worst, -2);
  printf("motion algorithms per daemon cycle (both library halves, daemon order)\n");
  printf("  walk (%d cycles):          %.2f us CPU per cycle\n", kWalkCycles, walk_s / kWalkCycles * 1e6);
  printf("  calibration wave (%d):    %.2f us CPU per cycle\n", kWaveCycles, wave_s / kWaveCycles * 1e6);
  printf("  geometry evaluations %d, calibrations accepted %d over the run\n", worst.total_evaluations,
         worst.total_fits);
  if (worst.index < 0) {
    printf("  no calibration was accepted: the trace does not exercise the fit\n");
    return 1;
  }
  printf("  worst cycle (fit accepted): %.2f us CPU (cycle %d)\n", worst.seconds * 1e6, worst.index);

  // The fit alone on a full buffer.
  std::vector<MagSlot> slots(ELLIPSOID_MAX_SAMPLES);
  for (int i = 0; i < ELLIPSOID_MAX_SAMPLES; i++) {
    double z = 1.0 - 2.0 * (i + 0.5) / ELLIPSOID_MAX_SAMPLES, rr = sqrt(1 - z * z), ph = i * 2.39996;
    slots[i] = {(float)(30 + 50 * rr * cos(ph)), (float)(-22 + 40 * rr * sin(ph)), (float)(15 + 47 * z), 0};
  }
  const int reps = 2000;
  double t0 = ProcessCpuSeconds();
  for (int r = 0; r < reps; r++) {
    double threshold = 0.01;
    float out[6];
    Ellipsoid_Fit(slots.data(), ELLIPSOID_MAX_SAMPLES, &threshold, out);
  }
  printf("  ellipsoid fit, 256 samples: %.2f us CPU\n", (ProcessCpuSeconds() - t0) / reps * 1e6);
  printf("  heap allocations inside %d measured cycles: %ld\n", kWaveCycles + kWalkCycles, g_allocations);

  long long walk_instr = Callgrind(argv[0], "walk");
  long long worst_instr = Callgrind(argv[0], std::to_string(worst.index).c_str());
  if (walk_instr > 0 && worst_instr > 0) {
    printf("  instructions per cycle:    walk %.0f, worst cycle %lld (callgrind)\n", (double)walk_instr / kWalkCycles,
           worst_instr);
  } else {
    printf("  instructions per cycle:    n/a (valgrind not available)\n");
  }
  return g_allocations == 0 ? 0 : 1;
}
