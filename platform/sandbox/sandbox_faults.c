// Fault switches of the path sandbox: parsing, matching and counting (the
// syntax is described in sandbox.h).

#define _GNU_SOURCE
#include <errno.h>
#include <fnmatch.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "../interpose/interpose.h"
#include "sandbox.h"
#include "sandbox_internal.h"

// At most this many switches per list; a longer list is rejected as a whole with "too many
// switches".
#define MAX_SWITCHES 16
// A pattern may have at most MAX_PATTERN - 1 characters, so that it fits in Switch.pattern with
// its terminator.
#define MAX_PATTERN 256
// Paths longer than MAX_PATH - 1 bytes are cut to that length before matching.
#define MAX_PATH 4096

// One parsed switch and its own call counter. The counter grows on every matching call, even after
// skip and times are used up or another switch has already decided the call.
typedef struct Switch {
  enum SandboxCall call;
  char pattern[MAX_PATTERN];
  int effect;  // errno value or kFaultShort
  long skip;
  long times;  // -1: no limit
  long seen;   // matching calls so far
} Switch;

// The whole parsed list. g_set is replaced by value, so every counter restarts at zero on each
// set.
typedef struct SwitchSet {
  Switch item[MAX_SWITCHES];
  int count;
} SwitchSet;

// g_lock guards g_set, including every seen counter, and the static parse buffer in
// handset_sandbox_set_faults.
static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static SwitchSet g_set;
// One bit per SandboxCall. Each interposer tests it first so that it can return at once without
// the lock. It is stored with release order after g_set is replaced.
static unsigned g_armed;  // bit per SandboxCall; read without the lock
static int g_fired;

// Indexed by enum SandboxCall, so the order must follow that enum. It serves both for parsing CALL
// and for naming the call in reports.
static const char* const kCallNames[kCallCount] = {
    "open", "read", "write", "fsync", "close", "rename", "mkdir", "unlink", "truncate",
};

// The only errno names an EFFECT may use; EffectName maps the values back for the report.
static const struct {
  const char* name;
  int value;
} kErrnos[] = {
    {"EIO", EIO},       {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EACCES", EACCES},
    {"EPERM", EPERM},   {"EROFS", EROFS},   {"EXDEV", EXDEV},   {"ENOENT", ENOENT},
    {"EEXIST", EEXIST}, {"EBUSY", EBUSY},   {"EINTR", EINTR},   {"EAGAIN", EAGAIN},
};

static const char* EffectName(int effect) {
  if (effect == kFaultShort) return "short";
  for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i) {
    if (kErrnos[i].value == effect) return kErrnos[i].name;
  }
  return "?";
}

// ---- Parsing.

static int ParseError(const char* what, const char* text, size_t len) {
  // The switch text is quoted up to 300 bytes so that the message fits the 512-byte line. It is
  // written with sandbox_next_write, which applies no switches.
  char line[512];
  int n = snprintf(line, sizeof line, "handset-sandbox: bad fault switch \"%.*s\": %s\n",
                   (int)(len < 300 ? len : 300), text, what);
  // snprintf returns the length it would have written, so n is clamped to what the buffer holds.
  if (n > 0) sandbox_next_write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
  return -1;
}

// Copies field `index` (':'-separated) of s[0..len) into out; 0 if absent.
static int Field(const char* s, size_t len, int index, char* out, size_t out_size) {
  const char* end = s + len;
  for (int i = 0; i < index; ++i) {
    const char* colon = memchr(s, ':', (size_t)(end - s));
    if (colon == NULL) return 0;
    s = colon + 1;
  }
  const char* colon = memchr(s, ':', (size_t)(end - s));
  size_t n = (size_t)((colon ? colon : end) - s);
  if (n >= out_size) n = out_size - 1;
  memcpy(out, s, n);
  out[n] = '\0';
  return 1;
}

// Accepts only a whole non-negative decimal number; "x", "3x", "-1" and values out of long's range
// all fail.
static int ParseCount(const char* text, long* out) {
  char* end = NULL;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || v < 0) return -1;
  *out = v;
  return 0;
}

static int ParseSwitch(const char* s, size_t len, Switch* out) {
  char field[MAX_PATTERN + 1];
  memset(out, 0, sizeof *out);
  // -1 means no limit, which is what a switch without a times option gets.
  out->times = -1;

  if (!Field(s, len, 0, field, sizeof field)) return ParseError("empty", s, len);
  int call = -1;
  for (int i = 0; i < kCallCount; ++i) {
    if (strcmp(field, kCallNames[i]) == 0) call = i;
  }
  if (call < 0) return ParseError("unknown call", s, len);
  out->call = (enum SandboxCall)call;

  // field holds one more character than a pattern may have, so an overlong pattern, though cut, is
  // still caught as too long.
  if (!Field(s, len, 1, field, sizeof field) || field[0] == '\0') return ParseError("no path pattern", s, len);
  if (strlen(field) >= MAX_PATTERN) return ParseError("pattern too long", s, len);
  memcpy(out->pattern, field, strlen(field) + 1);

  if (!Field(s, len, 2, field, sizeof field)) return ParseError("no effect", s, len);
  // kFaultNone doubles as "not recognised yet": "short" or an errno name overwrites it.
  out->effect = kFaultNone;
  if (strcmp(field, "short") == 0) {
    // A short transfer only makes sense for read and write, so for example "fsync:TVNVM0:short" is
    // rejected.
    if (call != kCallRead && call != kCallWrite) return ParseError("short is for read and write", s, len);
    out->effect = kFaultShort;
  }
  for (size_t i = 0; i < sizeof kErrnos / sizeof kErrnos[0]; ++i) {
    if (strcmp(field, kErrnos[i].name) == 0) out->effect = kErrnos[i].value;
  }
  if (out->effect == kFaultNone) return ParseError("unknown effect", s, len);

  // Options from field 3 on, in any order. A repeated option keeps its last value, and times=0 is
  // accepted: the switch then only counts calls.
  for (int i = 3; Field(s, len, i, field, sizeof field); ++i) {
    if (strncmp(field, "skip=", 5) == 0) {
      if (ParseCount(field + 5, &out->skip) != 0) return ParseError("bad skip", s, len);
    } else if (strncmp(field, "times=", 6) == 0) {
      if (ParseCount(field + 6, &out->times) != 0) return ParseError("bad times", s, len);
    } else {
      return ParseError("unknown option", s, len);
    }
  }
  return 0;
}

// Splits on commas and skips empty items, so "a,,b," gives two switches. On failure `set` is left
// partly filled, and callers discard it.
static int ParseSwitches(const char* list, SwitchSet* set) {
  memset(set, 0, sizeof *set);
  if (list == NULL) return 0;
  const char* s = list;
  while (*s != '\0') {
    const char* comma = strchr(s, ',');
    size_t len = comma ? (size_t)(comma - s) : strlen(s);
    if (len > 0) {
      if (set->count == MAX_SWITCHES) return ParseError("too many switches", list, strlen(list));
      if (ParseSwitch(s, len, &set->item[set->count]) != 0) return -1;
      set->count++;
    }
    s += len;
    if (*s == ',') s++;
  }
  return 0;
}

INTERPOSE_EXPORT int handset_sandbox_check_faults(const char* list) {
  SwitchSet set;
  return ParseSwitches(list, &set);
}

INTERPOSE_EXPORT int handset_sandbox_set_faults(const char* list) {
  // SwitchSet takes several kilobytes (16 patterns of 256 bytes). g_set is only overwritten once
  // the whole list has parsed, so a malformed list leaves the old switches in force.
  static SwitchSet parsed;  // too large for a small thread stack; under g_lock
  pthread_mutex_lock(&g_lock);
  int rc = ParseSwitches(list, &parsed);
  if (rc == 0) {
    g_set = parsed;
    unsigned armed = 0;
    // An empty list leaves every bit clear, so each interposer goes back to passing its calls
    // straight on.
    for (int i = 0; i < g_set.count; ++i) armed |= 1u << g_set.item[i].call;
    __atomic_store_n(&g_armed, armed, __ATOMIC_RELEASE);
    __atomic_store_n(&g_fired, 0, __ATOMIC_RELAXED);
  }
  pthread_mutex_unlock(&g_lock);
  return rc;
}

INTERPOSE_EXPORT int handset_sandbox_faults_fired(void) { return __atomic_load_n(&g_fired, __ATOMIC_RELAXED); }

// Programs started inside a sandbox get their switches from the environment.
__attribute__((constructor)) static void LoadFaultsFromEnvironment(void) {
  const char* list = getenv("HANDSET_FAULTS");
  // A malformed HANDSET_FAULTS aborts the program at load time, after the parse message on stderr.
  if (list != NULL && *list != '\0' && handset_sandbox_set_faults(list) != 0) abort();
}

// ---- Matching.

int sandbox_faults_armed(enum SandboxCall call) {
  // kCallCount is 9, so every call has its own bit in an unsigned.
  return (__atomic_load_n(&g_armed, __ATOMIC_ACQUIRE) >> call) & 1u;
}

// Whether `pattern` names `path` (trailing slashes ignored).
static int Matches(const char* pattern, const char* path) {
  // Trailing slashes are dropped but a lone "/" is kept, so "/data/data/new/" matches "new" or
  // "/data/data/new". fnmatch runs with flags 0, so in a whole-path pattern '*' also matches
  // across '/'.
  char trimmed[MAX_PATH];
  size_t n = strnlen(path, sizeof trimmed - 1);
  memcpy(trimmed, path, n);
  while (n > 1 && trimmed[n - 1] == '/') n--;
  trimmed[n] = '\0';
  if (strchr(pattern, '/') != NULL) return fnmatch(pattern, trimmed, 0) == 0;
  const char* slash = strrchr(trimmed, '/');
  return fnmatch(pattern, slash ? slash + 1 : trimmed, 0) == 0;
}

static void Report(enum SandboxCall call, const char* path, int effect) {
  char line[600];
  // The path is cut to 400 bytes. The report goes through the next write, so it is never counted
  // or failed by a write switch.
  int n = snprintf(line, sizeof line, "handset-sandbox: fault %s %.*s: %s\n", kCallNames[call], 400, path,
                   EffectName(effect));
  if (n > 0) sandbox_next_write(2, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

// Returns kFaultNone, an errno value or kFaultShort, and restores errno, so a call that is let
// through sees the caller's errno. For a rename, each switch tries path and then path2, and counts
// the call once.
int sandbox_fault_path(enum SandboxCall call, const char* path, const char* path2) {
  if (!sandbox_faults_armed(call) || path == NULL) return kFaultNone;
  int saved = errno;
  int effect = kFaultNone;
  const char* hit = path;
  pthread_mutex_lock(&g_lock);
  for (int i = 0; i < g_set.count; ++i) {
    Switch* sw = &g_set.item[i];
    if (sw->call != call) continue;
    const char* which = Matches(sw->pattern, path) ? path : (path2 && Matches(sw->pattern, path2) ? path2 : NULL);
    if (which == NULL) continue;
    long index = sw->seen++;
    // With skip=2:times=1, indexes 0 and 1 pass, index 2 fires (2-2=0<1), and index 3 passes
    // (3-2=1 is not below 1).
    if (effect == kFaultNone && index >= sw->skip && (sw->times < 0 || index - sw->skip < sw->times)) {
      effect = sw->effect;
      hit = which;
    }
  }
  pthread_mutex_unlock(&g_lock);
  // The fired count and the stderr report are done after the lock is released.
  if (effect != kFaultNone) {
    __atomic_add_fetch(&g_fired, 1, __ATOMIC_RELAXED);
    Report(call, hit, effect);
  }
  errno = saved;
  return effect;
}

// The handset path a descriptor was opened with; 0 when it has none.
static int PathOfFd(int fd, char* out, size_t size) {
  char link[64];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, out, size - 1);
  if (n <= 0 || out[0] != '/') return 0;
  out[n] = '\0';
  static const char kDeleted[] = " (deleted)";
  size_t len = (size_t)n;
  if (len > sizeof kDeleted - 1 && strcmp(out + len - (sizeof kDeleted - 1), kDeleted) == 0) {
    out[len - (sizeof kDeleted - 1)] = '\0';
  }
  const char* root = getenv("HANDSET_ROOT");
  size_t root_len = root ? strlen(root) : 0;
  if (root_len > 0 && strncmp(out, root, root_len) == 0 && out[root_len] == '/') {
    memmove(out, out + root_len, strlen(out + root_len) + 1);
  }
  return 1;
}

int sandbox_fault_fd(enum SandboxCall call, int fd) {
  if (!sandbox_faults_armed(call)) return kFaultNone;
  int saved = errno;
  char path[MAX_PATH];
  int found = PathOfFd(fd, path, sizeof path);
  // readlink can set errno, for example on a closed descriptor, so errno is restored before
  // matching.
  errno = saved;
  return found ? sandbox_fault_path(call, path, NULL) : kFaultNone;
}

// Looks at patterns only and leaves every counter as it is; fopen uses this to decide whether to
// wrap a stream.
int sandbox_faults_match(enum SandboxCall call, const char* path) {
  if (!sandbox_faults_armed(call) || path == NULL) return 0;
  int found = 0;
  pthread_mutex_lock(&g_lock);
  for (int i = 0; i < g_set.count && !found; ++i) {
    found = g_set.item[i].call == call && Matches(g_set.item[i].pattern, path);
  }
  pthread_mutex_unlock(&g_lock);
  return found;
}

// Under short, len 10 gives 5, while len 1 gives 0 with errno ENOSPC for write or EIO for read. An
// errno fault gives 0 with that errno. Callers fail only when len was nonzero, so a zero-byte call
// still goes through.
size_t sandbox_fault_transfer(enum SandboxCall call, int fault, size_t len) {
  if (fault == kFaultNone) return len;
  if (fault == kFaultShort && len / 2 > 0) return len / 2;
  if (fault == kFaultShort) {
    errno = call == kCallWrite ? ENOSPC : EIO;
  } else {
    errno = fault;
  }
  return 0;
}
