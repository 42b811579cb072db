// Control file of the simulated handset: "key=value" words separated by
// blanks or newlines, re-read whenever the file changes (inode, size or
// modification time). Missing keys are 0. See docs/korvod.md for the keys.

#define _GNU_SOURCE
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "sim_internal.h"

// The stat of the control file as last parsed; together with g_loaded it lets a refresh skip
// re-reading a file that has not changed.
static struct stat g_seen;
static int g_loaded = 0;

static int SameFile(const struct stat* a, const struct stat* b) {
  return a->st_ino == b->st_ino && a->st_size == b->st_size && a->st_mtim.tv_sec == b->st_mtim.tv_sec &&
         a->st_mtim.tv_nsec == b->st_mtim.tv_nsec;
}

// Reads a comma-separated list of request numbers in any strtoul base. It stops at the first
// non-number, at any separator other than a comma, or at SIM_MAX_FAILS entries, so "1,2 x" adds
// two entries.
static void ParseFails(SimControl* c, const char* value) {
  const char* p = value;
  while (*p && c->fail_count < SIM_MAX_FAILS) {
    char* end = NULL;
    unsigned long req = strtoul(p, &end, 0);
    if (end == p) break;
    c->fail[c->fail_count++] = req;
    p = (*end == ',') ? end + 1 : end;
    if (*end != ',') break;
  }
}

static void Apply(SimControl* c, const char* key, const char* value) {
  long v = strtol(value, NULL, 0);
  if (strcmp(key, "delay") == 0) c->word[0] = (int32_t)v;
  else if (strcmp(key, "debug") == 0) c->word[1] = (int32_t)v;
  else if (strcmp(key, "service") == 0) c->word[2] = (int32_t)v;
  else if (strcmp(key, "pacing") == 0) c->word[3] = (int32_t)v;
  else if (strncmp(key, "word", 4) == 0) {
    // Keys word0 to word9 set a control word directly; other indexes are ignored, and a bare
    // "word" parses as index 0.
    int i = atoi(key + 4);
    if (i >= 0 && i < 10) c->word[i] = (int32_t)v;
  } else if (strcmp(key, "mflag") == 0) c->mflag = (int)v;
  else if (strcmp(key, "oflag") == 0) c->oflag = (int)v;
  else if (strcmp(key, "gflag") == 0) c->gflag = (int)v;
  else if (strcmp(key, "fail") == 0) ParseFails(c, value);
  else if (strcmp(key, "magzero") == 0) c->mag_zero = (int)v;
  else if (strcmp(key, "period") == 0) c->period_ms = (int)v;
  else if (strcmp(key, "realtime") == 0) c->realtime = (int)v;
  else if (strcmp(key, "sleep") == 0) c->skip_sleep = strcmp(value, "skip") == 0;
  else if (strcmp(key, "truth") == 0) c->truth = (int)v;
  else if (strcmp(key, "replay") == 0) c->replay = (int)v;
  else if (strcmp(key, "replayhold") == 0) c->replay_hold = (int)v;
}

void sim_control_refresh(SimControl* c) {
  char path[4096];
  if (!sim_path("control", path, sizeof path)) return;
  struct stat st;
  // A missing file clears the settings once, so deleting the control file returns every key to 0.
  if (stat(path, &st) != 0) {
    if (g_loaded) memset(c, 0, sizeof *c);
    g_loaded = 0;
    return;
  }
  // Files are compared by inode, size and modification time, so a file replaced by rename counts
  // as changed even when it has the same size.
  if (g_loaded && SameFile(&st, &g_seen)) return;

  char text[4096];
  int fd = sim_real_open(path, O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) return;
  ssize_t n = sim_real_read(fd, text, sizeof text - 1);
  sim_real_close(fd);
  if (n < 0) return;
  text[n] = '\0';

  // The settings are rebuilt from zero on each reload, so any key dropped from the file goes back
  // to 0.
  memset(c, 0, sizeof *c);
  char* save = NULL;
  for (char* tok = strtok_r(text, " \t\r\n", &save); tok != NULL; tok = strtok_r(NULL, " \t\r\n", &save)) {
    char* eq = strchr(tok, '=');
    if (eq == NULL) continue;
    *eq = '\0';
    Apply(c, tok, eq + 1);
  }
  g_seen = st;
  g_loaded = 1;
}
