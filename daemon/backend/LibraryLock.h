#ifndef DAEMON_LIBRARYLOCK_H
#define DAEMON_LIBRARYLOCK_H

// The motion library is not re-entrant. This one process-wide mutex
// serialises the main cycle's processing (waiting sequence, sample read and
// library steps) with each command of the command service. Not recursive:
// a holder must not call into code that acquires it again, and the cycle
// never holds it while it starts or stops the command service.

#include <pthread.h>

#include "ScopedLock.h"

pthread_mutex_t* LibraryLock_Mutex();
void LibraryLock_Acquire();
void LibraryLock_Release();

// Holds the library lock for one scope.
class LibraryLockGuard : public ScopedLock<pthread_mutex_t> {
 public:
  LibraryLockGuard() : ScopedLock(LibraryLock_Mutex()) {}
};

#endif  // DAEMON_LIBRARYLOCK_H
