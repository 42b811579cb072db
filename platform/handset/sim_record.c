// Record file of the simulated handset: one line per driver write,
// "<simulated ms>\t<kind>[\t<value>...]", appended with one write() each so
// a test may read it while the daemon runs.

#define _GNU_SOURCE
#include <fcntl.h>
#include <inttypes.h>
#include <stdio.h>
#include <string.h>

#include "sim_internal.h"

static void Append(const char* line, size_t len) {
  char path[4096];
  if (!sim_path("record", path, sizeof path)) return;
  int fd = sim_real_open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = sim_real_write(fd, line, len);
  (void)ignored;
  sim_real_close(fd);
}

void sim_record(int64_t sim_ms, const char* kind, const int32_t* values, int count) {
  char line[256];
  int len = snprintf(line, sizeof line, "%" PRId64 "\t%s", sim_ms, kind);
  for (int i = 0; i < count && len > 0 && (size_t)len < sizeof line; ++i) {
    len += snprintf(line + len, sizeof line - (size_t)len, "\t%" PRId32, values[i]);
  }
  if (len <= 0) return;
  if ((size_t)len >= sizeof line - 1) len = (int)sizeof line - 2;
  line[len++] = '\n';
  Append(line, (size_t)len);
}

void sim_record_text(int64_t sim_ms, const char* kind, const char* text) {
  char line[256];
  int len = snprintf(line, sizeof line, "%" PRId64 "\t%s\t%s\n", sim_ms, kind, text);
  if (len <= 0) return;
  if ((size_t)len >= sizeof line) len = (int)sizeof line - 1;
  Append(line, (size_t)len);
}
