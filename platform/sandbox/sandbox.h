#ifndef PLATFORM_SANDBOX_SANDBOX_H
#define PLATFORM_SANDBOX_SANDBOX_H

// File-system fault switches
// --------------------------
// Besides mapping handset paths, the sandbox can make chosen calls on chosen
// paths fail, so that tests see how a component copes with a full disk, a
// failing flash or a rename across devices. The switches come from the
// variable HANDSET_FAULTS when the library is loaded (a program started with
// HandsetSandbox::Spawn) or from handset_sandbox_set_faults() (a test that
// links the sandbox into its own process). Production code knows nothing of
// them.
//
//   HANDSET_FAULTS = switch[,switch...]
//   switch         = CALL:PATTERN:EFFECT[:skip=N][:times=N]
//
// CALL     the calls that can be made to fail:
//            open      open, open64, openat, creat, fopen, freopen (any mode)
//            read      read, pread and reads of a stream from fopen
//            write     write, pwrite, writev and writes of a stream from
//                      fopen (stdio's buffer is written out through them;
//                      streams are covered when a read, write or close
//                      switch names their file at fopen time)
//            fsync     fsync and fdatasync
//            close     close and fclose (the descriptor is closed all the same)
//            rename    rename, renameat, renameat2 (source or target matches)
//            mkdir     mkdir, mkdirat
//            unlink    unlink, unlinkat, remove, rmdir
//            truncate  truncate, ftruncate
// PATTERN  a shell pattern (fnmatch). Without a '/' it is matched against the
//          last component of the path ("TVNVM0", "fileDesc.dat*", "*_new");
//          with one against the whole path as the handset sees it
//          ("/data/data/tavi/*"). Calls on a descriptor use the path the
//          descriptor was opened with (sockets and pipes never match).
// EFFECT   an errno name (EIO, ENOSPC, EDQUOT, EACCES, EPERM, EROFS, EXDEV,
//          ENOENT, EEXIST, EBUSY, EINTR, EAGAIN) — the call does nothing and
//          fails with it — or, for read and write, "short": the call moves
//          only the first half of the bytes (a write of one byte then fails
//          with ENOSPC, as on a disk that has just filled up).
// skip=N   let the first N matching calls through (default 0).
// times=N  then fail N calls and let the rest through (default: all).
//
// Each switch counts its own matching calls; when several match one call the
// first that fires decides. "write:TVNVM0:EIO:skip=2:times=1" fails exactly
// the third write to TVNVM0. Every fired fault is reported on stderr as
// "handset-sandbox: fault CALL PATH: EFFECT".

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Returns `path` itself, or its location inside HANDSET_ROOT written into
// out[0..out_size) when `path` is a handset path. Other stand-ins preloaded
// with the sandbox (simulated drivers) use it to find their files.
const char* handset_sandbox_map(const char* path, char* out, size_t out_size);

// Replaces this process's fault switches by `list` (syntax above; NULL or ""
// clears them) and zeroes the count of fired faults. Returns 0, or -1 with a
// message on stderr when `list` is malformed (the switches are then unchanged).
int handset_sandbox_set_faults(const char* list);
// Only checks `list`: 0 or -1 as above.
int handset_sandbox_check_faults(const char* list);
// How many calls the switches have failed since they were last set.
int handset_sandbox_faults_fired(void);

#ifdef __cplusplus
}
#endif

#endif
