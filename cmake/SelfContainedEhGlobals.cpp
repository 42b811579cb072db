// The C++ runtime's per-thread exception state, for deliverables that carry
// libstdc++ inside them (cmake/SelfContained.cmake). libstdc++.a keeps this
// state in a thread-local variable of the general-dynamic model, which
// resolves through __tls_get_addr of glibc's dynamic loader and so would add
// a NEEDED entry for ld-linux-armhf.so.3, which no handset has. Defining the
// two accessors here keeps that member of the archive out of the link; a
// thread key gives the same per-thread record through the C library alone.
//
// Contract of the runtime (cxxabi.h): __cxa_get_globals returns this
// thread's record, creating it zeroed; __cxa_get_globals_fast may return
// null before the first __cxa_get_globals on the thread.

#include <pthread.h>
#include <stdlib.h>

namespace {

// Layout of the runtime's __cxa_eh_globals on the ARM EH ABI (the last field
// exists only there; a larger record does no harm elsewhere).
struct EhGlobals {
  void* caught_exceptions;
  unsigned int uncaught_exceptions;
  void* propagating_exceptions;
};

pthread_key_t g_key;
pthread_once_t g_key_once = PTHREAD_ONCE_INIT;

// free() is the C library's: still valid at thread exit after this library
// has been unloaded.
void MakeKey() {
  if (pthread_key_create(&g_key, free) != 0) abort();
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void* __cxa_get_globals_fast() noexcept {
  pthread_once(&g_key_once, MakeKey);
  return pthread_getspecific(g_key);
}

extern "C" __attribute__((visibility("hidden"))) void* __cxa_get_globals() noexcept {
  pthread_once(&g_key_once, MakeKey);
  void* globals = pthread_getspecific(g_key);
  if (globals == nullptr) {
    globals = calloc(1, sizeof(EhGlobals));
    if (globals == nullptr || pthread_setspecific(g_key, globals) != 0) abort();
  }
  return globals;
}
