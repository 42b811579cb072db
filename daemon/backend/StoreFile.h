#ifndef DAEMON_STOREFILE_H
#define DAEMON_STOREFILE_H

// The daemon's file behind the motion library's calibration store (the
// StoreFile_* functions of LibBackend.h): "/data/data/tavi/TVNVM<device>"
// (only device 0 exists). One process-wide descriptor; no locking (the
// library's callers serialise). Results travel back through the store; a
// failed write also logs one line.
//
// Open creates the directory (0770) and the file (0777 less the umask) as
// needed. A write replaces the file by its first `offset` bytes (zeros where
// it is shorter) followed by `data`, so that a power cut at any moment leaves
// either the old or the new content: the content is written in full to
// "TVNVM<device>.tmp" in the same directory and flushed, renamed over the
// file, and the directory is flushed. 1 when a step fails (logged: step,
// path, errno); until the rename the file keeps its old content. Content
// over STORE_FILE_MAX_BYTES also gives 1.

#include "LibBackend.h"

#define STORE_FILE_DIR "/data/data/tavi/"
// A write goes to this file beside the store file first.
#define STORE_FILE_TEMP_SUFFIX ".tmp"
// Largest file a write can produce.
#define STORE_FILE_MAX_BYTES 256

#endif  // DAEMON_STOREFILE_H
