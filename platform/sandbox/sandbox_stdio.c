// Stdio streams of the path sandbox. fopen maps the path like open does.
// The C library's streams write through its own internal calls, which no
// interposer sees; so while a read, write or close switch names the file,
// fopen hands out a stream of its own whose reads, writes and close go
// through the switches, and fileno still gives the stream's descriptor.

#define _GNU_SOURCE
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include "../interpose/interpose.h"
#include "sandbox.h"
#include "sandbox_internal.h"

#define EXPORT INTERPOSE_EXPORT
#define MAX_STREAMS 64
#define SANDBOX_PATH_MAX 4096

typedef FILE* (*FopenFn)(const char*, const char*);

// Streams handed out with switches applied, and their descriptors.
static struct {
  FILE* stream;
  int fd;
} g_streams[MAX_STREAMS];
static int g_stream_count;  // read without the lock: skip Lookup while 0
static pthread_mutex_t g_streams_lock = PTHREAD_MUTEX_INITIALIZER;

static __thread char g_path[SANDBOX_PATH_MAX];

static int NextFileno(FILE* stream) { return INTERPOSE_NEXT("fileno", int (*)(FILE*))(stream); }

static int Register(FILE* stream, int fd) {
  pthread_mutex_lock(&g_streams_lock);
  int slot = -1;
  for (int i = 0; i < MAX_STREAMS && slot < 0; ++i) {
    if (g_streams[i].stream == NULL) slot = i;
  }
  if (slot >= 0) {
    g_streams[slot].stream = stream;
    g_streams[slot].fd = fd;
    __atomic_add_fetch(&g_stream_count, 1, __ATOMIC_RELEASE);
  }
  pthread_mutex_unlock(&g_streams_lock);
  return slot >= 0;
}

// The descriptor of a stream handed out here, or -1; `forget` drops it.
static int Lookup(FILE* stream, int forget) {
  if (stream == NULL || __atomic_load_n(&g_stream_count, __ATOMIC_ACQUIRE) == 0) return -1;
  int fd = -1;
  pthread_mutex_lock(&g_streams_lock);
  for (int i = 0; i < MAX_STREAMS; ++i) {
    if (g_streams[i].stream == stream) {
      fd = g_streams[i].fd;
      if (forget) {
        g_streams[i].stream = NULL;
        __atomic_sub_fetch(&g_stream_count, 1, __ATOMIC_RELEASE);
      }
      break;
    }
  }
  pthread_mutex_unlock(&g_streams_lock);
  return fd;
}

// The cookie is the stream the C library opened; only its descriptor is used.
static ssize_t StreamRead(void* cookie, char* buf, size_t size) {
  ssize_t n = sandbox_read(NextFileno((FILE*)cookie), buf, size);
  return n < 0 ? -1 : n;
}

// Like the C library's own streams: write until done or an error.
static ssize_t StreamWrite(void* cookie, const char* buf, size_t size) {
  int fd = NextFileno((FILE*)cookie);
  size_t done = 0;
  while (done < size) {
    ssize_t n = sandbox_write(fd, buf + done, size - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
  return (ssize_t)done;
}

static int StreamSeek(void* cookie, off64_t* offset, int whence) {
  off64_t at = lseek64(NextFileno((FILE*)cookie), *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

static int StreamClose(void* cookie) {
  FILE* inner = (FILE*)cookie;
  int fault = sandbox_close_fault(NextFileno(inner));
  int rc = INTERPOSE_NEXT("fclose", int (*)(FILE*))(inner);
  if (fault != kFaultNone && rc == 0) {
    errno = fault;
    return -1;
  }
  return rc;
}

static FILE* OpenStream(FopenFn next, const char* path, const char* mode) {
  int fault = sandbox_fault_path(kCallOpen, path, NULL);
  if (fault != kFaultNone) {
    errno = fault;
    return NULL;
  }
  FILE* inner = next(handset_sandbox_map(path, g_path, sizeof g_path), mode);
  if (inner == NULL || !(sandbox_faults_match(kCallWrite, path) || sandbox_faults_match(kCallRead, path) ||
                         sandbox_faults_match(kCallClose, path))) {
    return inner;
  }
  cookie_io_functions_t io = {StreamRead, StreamWrite, StreamSeek, StreamClose};
  FILE* outer = fopencookie(inner, mode, io);
  if (outer == NULL) return inner;
  if (!Register(outer, NextFileno(inner))) {
    // No room to answer fileno for it.
    fclose(outer);
    errno = EMFILE;
    return NULL;
  }
  return outer;
}

EXPORT FILE* fopen(const char* path, const char* mode) {
  return OpenStream(INTERPOSE_NEXT("fopen", FopenFn), path, mode);
}

EXPORT FILE* fopen64(const char* path, const char* mode) {
  return OpenStream(INTERPOSE_NEXT("fopen64", FopenFn), path, mode);
}

EXPORT FILE* freopen(const char* path, const char* mode, FILE* stream) {
  FILE* (*next)(const char*, const char*, FILE*) =
      INTERPOSE_NEXT("freopen", FILE* (*)(const char*, const char*, FILE*));
  if (path != NULL) {
    int fault = sandbox_fault_path(kCallOpen, path, NULL);
    if (fault != kFaultNone) {
      errno = fault;
      return NULL;
    }
  }
  return next(path ? handset_sandbox_map(path, g_path, sizeof g_path) : NULL, mode, stream);
}

EXPORT int fileno(FILE* stream) {
  int fd = Lookup(stream, 0);
  return fd >= 0 ? fd : NextFileno(stream);
}

EXPORT int fileno_unlocked(FILE* stream) {
  int fd = Lookup(stream, 0);
  return fd >= 0 ? fd : INTERPOSE_NEXT("fileno_unlocked", int (*)(FILE*))(stream);
}

// Forgets the descriptor of one of our streams; the C library's fclose then
// ends in StreamClose.
EXPORT int fclose(FILE* stream) {
  Lookup(stream, 1);
  return INTERPOSE_NEXT("fclose", int (*)(FILE*))(stream);
}
