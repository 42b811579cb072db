// Motion model of the simulated handset.
//
// The script <root>/sim/motion holds one statement per line ('#' starts a
// comment). Environment statements may appear anywhere:
//   field <µT> <inclination deg>     earth field (default 45 µT, 60°)
//   hardiron <x> <y> <z>             offsets added to the reading (µT)
//   softiron <gx> <gy> <gz>          per-axis gains of the reading
//   noise <accel m/s²> <mag µT>      standard deviation of Gaussian noise
//   seed <n>                         noise seed
//   start <heading> <pitch> <roll>   attitude at time 0 (degrees)
// Motion segments run one after the other; after the last one the device
// stays where it ended:
//   still <s> [<heading> <pitch> <roll>]
//   turn <s> <x|y|z> <deg/s>         constant rotation about a device axis
//   figure8 <s>                      calibration wave through many attitudes
//   walk <s> [<steps per s>]         vertical bounce at the step rate
//
// Frames: world x east, y north, z up. Device x right, y towards the top,
// z out of the screen. Attitude C (device to world) = Rz(-heading) ·
// Rx(pitch) · Ry(roll); heading clockwise from north. The accelerometer reads
// Cᵀ·(0, 0, 9.8017) plus linear acceleration, the magnetometer
// softiron ⊙ Cᵀ·F·(0, cos I, -sin I) + hardiron, both plus noise.

#define _GNU_SOURCE
#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sim_internal.h"

#define MAX_SEGMENTS 64
#define GRAVITY 9.8017
#define DEG (M_PI / 180.0)

enum { SEG_STILL, SEG_STILL_AT, SEG_TURN, SEG_FIGURE8, SEG_WALK };

typedef struct Segment {
  int kind;
  double duration;
  double arg[3];
  int axis;
} Segment;

typedef struct Model {
  double field, inclination;
  double hard[3], soft[3];
  double noise_accel, noise_mag;
  uint64_t seed;
  double start[3];
  Segment seg[MAX_SEGMENTS];
  int count;
} Model;

static Model g_model;
static struct stat g_seen;
static int g_loaded = 0;
static uint64_t g_rng = 1;

// Attitude at the start of each segment, computed once per script load.
static double g_seg_start[MAX_SEGMENTS + 1][9];

static void Defaults(Model* m) {
  memset(m, 0, sizeof *m);
  m->field = 45.0;
  m->inclination = 60.0;
  m->soft[0] = m->soft[1] = m->soft[2] = 1.0;
  m->seed = 1;
}

// ---- 3x3 helpers (row-major).

static void MatMul(const double* a, const double* b, double* out) {
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[3 * i + j] = a[3 * i] * b[j] + a[3 * i + 1] * b[3 + j] + a[3 * i + 2] * b[6 + j];
  memcpy(out, r, sizeof r);
}

static void AxisRotation(int axis, double angle, double* r) {
  double c = cos(angle), s = sin(angle);
  memset(r, 0, 9 * sizeof(double));
  if (axis == 0) {
    r[0] = 1; r[4] = c; r[5] = -s; r[7] = s; r[8] = c;
  } else if (axis == 1) {
    r[0] = c; r[2] = s; r[4] = 1; r[6] = -s; r[8] = c;
  } else {
    r[0] = c; r[1] = -s; r[3] = s; r[4] = c; r[8] = 1;
  }
}

static void FromHpr(double heading, double pitch, double roll, double* c) {
  double rz[9], rx[9], ry[9], t[9];
  AxisRotation(2, -heading * DEG, rz);
  AxisRotation(0, pitch * DEG, rx);
  AxisRotation(1, roll * DEG, ry);
  MatMul(rz, rx, t);
  MatMul(t, ry, c);
}

static void ToHpr(const double* c, double* hpr) {
  hpr[1] = asin(fmax(-1.0, fmin(1.0, c[7]))) / DEG;
  hpr[0] = atan2(c[1], c[4]) / DEG;
  if (hpr[0] < 0) hpr[0] += 360.0;
  hpr[2] = atan2(-c[6], c[8]) / DEG;
}

// Attitude within segment `s` at `tau` seconds after its start, and the
// device-frame rate (deg/s) and world linear acceleration there.
static void SegmentState(int s, double tau, double* c, double* rate, double* lin) {
  const Segment* g = &g_model.seg[s];
  const double* c0 = g_seg_start[s];
  memset(rate, 0, 3 * sizeof(double));
  memset(lin, 0, 3 * sizeof(double));
  switch (g->kind) {
    case SEG_STILL_AT:
      FromHpr(g->arg[0], g->arg[1], g->arg[2], c);
      break;
    case SEG_TURN: {
      double r[9];
      AxisRotation(g->axis, g->arg[0] * DEG * tau, r);
      MatMul(c0, r, c);
      rate[g->axis] = g->arg[0];
      break;
    }
    case SEG_FIGURE8: {
      double hpr[3];
      ToHpr(c0, hpr);
      double u = g->duration > 0 ? tau / g->duration : 0;
      FromHpr(hpr[0] + 720.0 * u, 70.0 * sin(2 * M_PI * 1.5 * u), 50.0 * sin(2 * M_PI * 2.5 * u), c);
      break;
    }
    case SEG_WALK: {
      double f = g->arg[0] > 0 ? g->arg[0] : 2.0;
      memcpy(c, c0, 9 * sizeof(double));
      lin[2] = 2.5 * sin(2 * M_PI * f * tau);
      break;
    }
    default:
      memcpy(c, c0, 9 * sizeof(double));
  }
}

static void Prepare(void) {
  FromHpr(g_model.start[0], g_model.start[1], g_model.start[2], g_seg_start[0]);
  for (int s = 0; s < g_model.count; ++s) {
    double rate[3], lin[3];
    SegmentState(s, g_model.seg[s].duration, g_seg_start[s + 1], rate, lin);
  }
  g_rng = g_model.seed ? g_model.seed : 1;
}

static void ParseLine(char* line) {
  char* hash = strchr(line, '#');
  if (hash) *hash = '\0';
  char word[16] = {0};
  double v[4] = {0, 0, 0, 0};
  char axis = 0;
  if (sscanf(line, "%15s", word) != 1) return;
  const char* rest = line + strspn(line, " \t");
  rest += strlen(word);
  Model* m = &g_model;
  if (strcmp(word, "field") == 0) {
    sscanf(rest, "%lf %lf", &m->field, &m->inclination);
  } else if (strcmp(word, "hardiron") == 0) {
    sscanf(rest, "%lf %lf %lf", &m->hard[0], &m->hard[1], &m->hard[2]);
  } else if (strcmp(word, "softiron") == 0) {
    sscanf(rest, "%lf %lf %lf", &m->soft[0], &m->soft[1], &m->soft[2]);
  } else if (strcmp(word, "noise") == 0) {
    sscanf(rest, "%lf %lf", &m->noise_accel, &m->noise_mag);
  } else if (strcmp(word, "seed") == 0) {
    unsigned long long s = 1;
    sscanf(rest, "%llu", &s);
    m->seed = s;
  } else if (strcmp(word, "start") == 0) {
    sscanf(rest, "%lf %lf %lf", &m->start[0], &m->start[1], &m->start[2]);
  } else if (m->count < MAX_SEGMENTS) {
    Segment* g = &m->seg[m->count];
    memset(g, 0, sizeof *g);
    if (strcmp(word, "still") == 0) {
      int n = sscanf(rest, "%lf %lf %lf %lf", &v[0], &v[1], &v[2], &v[3]);
      g->kind = n == 4 ? SEG_STILL_AT : SEG_STILL;
      g->arg[0] = v[1];
      g->arg[1] = v[2];
      g->arg[2] = v[3];
    } else if (strcmp(word, "turn") == 0) {
      if (sscanf(rest, "%lf %c %lf", &v[0], &axis, &v[1]) != 3) return;
      g->kind = SEG_TURN;
      g->axis = axis == 'x' ? 0 : axis == 'y' ? 1 : 2;
      g->arg[0] = v[1];
    } else if (strcmp(word, "figure8") == 0) {
      sscanf(rest, "%lf", &v[0]);
      g->kind = SEG_FIGURE8;
    } else if (strcmp(word, "walk") == 0) {
      sscanf(rest, "%lf %lf", &v[0], &v[1]);
      g->kind = SEG_WALK;
      g->arg[0] = v[1];
    } else {
      return;
    }
    g->duration = v[0] > 0 ? v[0] : 0;
    m->count++;
  }
}

static void Refresh(void) {
  char path[4096];
  if (!sim_path("motion", path, sizeof path)) {
    if (!g_loaded) {
      Defaults(&g_model);
      Prepare();
      g_loaded = 1;
    }
    return;
  }
  struct stat st;
  int exists = stat(path, &st) == 0;
  if (g_loaded && exists && st.st_ino == g_seen.st_ino && st.st_size == g_seen.st_size &&
      st.st_mtim.tv_sec == g_seen.st_mtim.tv_sec && st.st_mtim.tv_nsec == g_seen.st_mtim.tv_nsec)
    return;
  if (g_loaded && !exists) return;
  Defaults(&g_model);
  if (exists) {
    char text[8192];
    int fd = sim_real_open(path, O_RDONLY | O_CLOEXEC, 0);
    ssize_t n = fd >= 0 ? sim_real_read(fd, text, sizeof text - 1) : -1;
    if (fd >= 0) sim_real_close(fd);
    if (n > 0) {
      text[n] = '\0';
      char* save = NULL;
      for (char* line = strtok_r(text, "\n", &save); line; line = strtok_r(NULL, "\n", &save)) ParseLine(line);
    }
    g_seen = st;
  }
  Prepare();
  g_loaded = 1;
}

// xorshift64* and Box-Muller: deterministic, allocation-free noise.
static double Uniform(void) {
  g_rng ^= g_rng >> 12;
  g_rng ^= g_rng << 25;
  g_rng ^= g_rng >> 27;
  uint64_t r = g_rng * 2685821657736338717ull;
  return ((double)(r >> 11) + 0.5) / 9007199254740992.0;
}

static double Gaussian(void) { return sqrt(-2.0 * log(Uniform())) * cos(2 * M_PI * Uniform()); }

void sim_motion_sample(double t, float accel[3], float mag[3], float truth[6]) {
  Refresh();
  int s = 0;
  double tau = t;
  while (s < g_model.count && tau >= g_model.seg[s].duration) {
    tau -= g_model.seg[s].duration;
    ++s;
  }
  double c[9], rate[3] = {0, 0, 0}, lin[3] = {0, 0, 0};
  if (s < g_model.count) {
    SegmentState(s, tau, c, rate, lin);
  } else {
    memcpy(c, g_seg_start[g_model.count], sizeof c);
  }

  const double up[3] = {lin[0], lin[1], GRAVITY + lin[2]};
  const double inc = g_model.inclination * DEG;
  const double field[3] = {0.0, g_model.field * cos(inc), -g_model.field * sin(inc)};
  for (int i = 0; i < 3; ++i) {
    // Cᵀ·v: column i of C dotted with v.
    double a = c[i] * up[0] + c[3 + i] * up[1] + c[6 + i] * up[2];
    double m = c[i] * field[0] + c[3 + i] * field[1] + c[6 + i] * field[2];
    a += g_model.noise_accel * (g_model.noise_accel > 0 ? Gaussian() : 0);
    m = g_model.soft[i] * m + g_model.hard[i] + (g_model.noise_mag > 0 ? g_model.noise_mag * Gaussian() : 0);
    accel[i] = (float)a;
    mag[i] = (float)m;
  }
  double hpr[3];
  ToHpr(c, hpr);
  for (int i = 0; i < 3; ++i) {
    truth[i] = (float)hpr[i];
    truth[3 + i] = (float)rate[i];
  }
}
