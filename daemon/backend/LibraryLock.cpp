/*
 * Owns the one statically initialised library mutex and offers lock, unlock and pointer access for
 * the guard.
 */
#include "LibraryLock.h"

#include <pthread.h>

namespace {
pthread_mutex_t g_library_mutex = PTHREAD_MUTEX_INITIALIZER;
}  // namespace

pthread_mutex_t* LibraryLock_Mutex() { return &g_library_mutex; }

void LibraryLock_Acquire() { pthread_mutex_lock(&g_library_mutex); }

void LibraryLock_Release() { pthread_mutex_unlock(&g_library_mutex); }
