// Replay of a recorded sensor log by the simulated handset.
//
// korvoreplay (tools/korvoctl) checks a recorded CSV log, takes it to the
// handset's axes and writes <root>/sim/replay: the 8 bytes "KRPLAY1\n", then
// one 32-byte record per sample in the machine's byte order: int64 time in
// microseconds since the first sample, accelerometer x, y, z (float, m/s²),
// magnetometer x, y, z (float, µT). With replay=1 in the control file each
// magnetometer read takes the next record; the file is read as it is played,
// so nothing is held in memory.

#define _GNU_SOURCE
#include <fcntl.h>
#include <math.h>
#include <string.h>

#include "sim_internal.h"

static const char kMagic[8] = {'K', 'R', 'P', 'L', 'A', 'Y', '1', '\n'};

static int g_fd = -1;
static int g_state = 0;  // 0 not opened yet, 1 playing, 2 ended or unusable
static int64_t g_last_us = -1;

static int ReadFull(void* buf, size_t len) {
  size_t got = 0;
  while (got < len) {
    ssize_t n = sim_real_read(g_fd, (char*)buf + got, len - got);
    if (n <= 0) return 0;
    got += (size_t)n;
  }
  return 1;
}

static void End(void) {
  if (g_fd >= 0) sim_real_close(g_fd);
  g_fd = -1;
  g_state = 2;
}

int sim_replay_next(SimReplaySample* out) {
  if (g_state == 0) {
    char path[4096];
    char magic[8];
    g_state = 2;
    if (!sim_path("replay", path, sizeof path)) return 0;
    g_fd = sim_real_open(path, O_RDONLY | O_CLOEXEC, 0);
    if (g_fd < 0) return 0;
    if (!ReadFull(magic, sizeof magic) || memcmp(magic, kMagic, sizeof magic) != 0) {
      End();
      return 0;
    }
    g_state = 1;
  }
  if (g_state != 1) return 0;
  unsigned char rec[32];
  if (!ReadFull(rec, sizeof rec)) {
    End();
    return 0;
  }
  SimReplaySample s;
  memcpy(&s.t_us, rec, 8);
  memcpy(s.accel, rec + 8, 12);
  memcpy(s.mag, rec + 20, 12);
  // The tool wrote checked samples; a damaged file ends the replay rather
  // than handing the daemon time running back or readings no driver makes.
  for (int i = 0; i < 3; ++i) {
    if (!(fabsf(s.accel[i]) <= 1e6f) || !(fabsf(s.mag[i]) <= 1e6f)) {
      End();
      return 0;
    }
  }
  if (s.t_us < g_last_us || s.t_us < 0) {
    End();
    return 0;
  }
  g_last_us = s.t_us;
  *out = s;
  return 1;
}
