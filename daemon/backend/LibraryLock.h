#ifndef DAEMON_LIBRARYLOCK_H
#define DAEMON_LIBRARYLOCK_H

// The motion library is not re-entrant. This one process-wide mutex
// serialises the main cycle's processing (waiting sequence, sample read and
// library steps) with each command of the command service. Not recursive:
// a holder must not call into code that acquires it again, and the cycle
// never holds it while it starts or stops the command service.

void LibraryLock_Acquire();
void LibraryLock_Release();

class LibraryLockGuard {
 public:
  LibraryLockGuard() { LibraryLock_Acquire(); }
  ~LibraryLockGuard() { LibraryLock_Release(); }
  LibraryLockGuard(const LibraryLockGuard&) = delete;
  LibraryLockGuard& operator=(const LibraryLockGuard&) = delete;
};

#endif  // DAEMON_LIBRARYLOCK_H
