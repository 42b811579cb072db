// Stand-in for the handset's log library.
//
// Every line goes to stderr as logcat prints it ("MM-DD hh:mm:ss.mmm  PID  TID
// P TAG: text") unless PLATFORM_LOG_STDERR=0, and is appended to the file named
// by PLATFORM_LOG_FILE (if set) as "<priority>\t<tag>\t<text>\n", with
// newlines and backslashes in the text escaped, so a test can compare a
// component's exact lines. Appends use O_APPEND single writes, so lines from
// several threads and processes never interleave.

#define _GNU_SOURCE
#include <android/log.h>

#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))
#define LINE_MAX_BYTES 4096

static char PriorityLetter(int prio) {
  static const char kLetters[] = "??VDIWEFS";
  if (prio < 0 || prio > ANDROID_LOG_SILENT) return '?';
  return kLetters[prio];
}

// Appends src to dst[*len..cap) escaping '\n' and '\\'; always leaves room
// for the terminating newline.
static void AppendEscaped(char* dst, size_t* len, size_t cap, const char* src) {
  for (; *src && *len + 3 < cap; ++src) {
    if (*src == '\n') {
      dst[(*len)++] = '\\';
      dst[(*len)++] = 'n';
    } else if (*src == '\\') {
      dst[(*len)++] = '\\';
      dst[(*len)++] = '\\';
    } else {
      dst[(*len)++] = *src;
    }
  }
}

static void WriteCapture(int prio, const char* tag, const char* text) {
  const char* path = getenv("PLATFORM_LOG_FILE");
  if (path == NULL || *path == '\0') return;
  char line[LINE_MAX_BYTES * 2];
  int n = snprintf(line, sizeof line, "%d\t", prio);
  size_t len = (n > 0) ? (size_t)n : 0;
  AppendEscaped(line, &len, sizeof line, tag);
  if (len + 2 < sizeof line) line[len++] = '\t';
  AppendEscaped(line, &len, sizeof line, text);
  line[len++] = '\n';
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t ignored = write(fd, line, len);
  (void)ignored;
  close(fd);
}

// Process and thread ids of the calling thread, asked of the kernel once
// per thread rather than on every line (a logging thread would otherwise
// pay two system calls per line on top of the write). A forked child asks
// again: its ids differ from the parent's.
static __thread int t_pid;
static __thread int t_tid;
static int g_forkHandlerSet;

static void ForgetIds(void) {
  t_pid = 0;
  t_tid = 0;
}

static void CallerIds(int* pid, int* tid) {
  if (t_pid == 0) {
    if (!__atomic_exchange_n(&g_forkHandlerSet, 1, __ATOMIC_ACQ_REL)) {
      pthread_atfork(NULL, NULL, ForgetIds);
    }
    t_pid = (int)getpid();
    t_tid = (int)syscall(SYS_gettid);
  }
  *pid = t_pid;
  *tid = t_tid;
}

static void WriteStderr(int prio, const char* tag, const char* text) {
  const char* flag = getenv("PLATFORM_LOG_STDERR");
  if (flag != NULL && strcmp(flag, "0") == 0) return;
  struct timeval tv;
  gettimeofday(&tv, NULL);
  struct tm tm;
  time_t secs = tv.tv_sec;
  localtime_r(&secs, &tm);
  char line[LINE_MAX_BYTES + 128];
  int pid, tid;
  CallerIds(&pid, &tid);
  int n = snprintf(line, sizeof line, "%02d-%02d %02d:%02d:%02d.%03d %5d %5d %c %s: %s\n",
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                   (int)(tv.tv_usec / 1000), pid, tid, PriorityLetter(prio), tag, text);
  if (n < 0) return;
  size_t len = (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
  if (line[len - 1] != '\n') line[len - 1] = '\n';
  ssize_t ignored = write(2, line, len);
  (void)ignored;
}

EXPORT int __android_log_write(int prio, const char* tag, const char* text) {
  if (tag == NULL) tag = "";
  if (text == NULL) text = "";
  WriteCapture(prio, tag, text);
  WriteStderr(prio, tag, text);
  return 1;
}

EXPORT int __android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char text[LINE_MAX_BYTES];
  vsnprintf(text, sizeof text, fmt, ap);
  return __android_log_write(prio, tag, text);
}

EXPORT int __android_log_print(int prio, const char* tag, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = __android_log_vprint(prio, tag, fmt, ap);
  va_end(ap);
  return r;
}

EXPORT void __android_log_assert(const char* cond, const char* tag, const char* fmt, ...) {
  char text[LINE_MAX_BYTES];
  if (fmt != NULL) {
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
  } else if (cond != NULL) {
    snprintf(text, sizeof text, "Assertion failed: %s", cond);
  } else {
    snprintf(text, sizeof text, "Unspecified assertion failed");
  }
  __android_log_write(ANDROID_LOG_FATAL, tag, text);
  abort();
}
