#ifndef DAEMON_STOREFILE_H
#define DAEMON_STOREFILE_H

// File backend of the motion library's calibration store: the file
// "/data/data/tavi/TVNVM<device>" (only device 0 exists). One process-wide
// descriptor; no locking (the library's callers serialise). Results travel
// back through the store; a failed write also logs one line.
//
// Results: 0 success, 1 failure, 5 bad device or file not open.

#include <stddef.h>
#include <stdint.h>

#define STORE_FILE_DIR "/data/data/tavi/"
// A write goes to this file beside the store file first.
#define STORE_FILE_TEMP_SUFFIX ".tmp"
// Largest file a write can produce.
#define STORE_FILE_MAX_BYTES 256

enum StoreFileResult {
  kStoreOk = 0,
  kStoreFail = 1,
  kStoreBadDevice = 5,
};

// Already open: 0. Creates the directory (0770) and the file (0777 less the
// umask) as needed.
int StoreFile_Open(unsigned device);
// Replaces the file by its first `offset` bytes (zeros where it is shorter)
// followed by `data`, so that a power cut at any moment leaves either the
// old or the new content: the content is written in full to
// "TVNVM<device>.tmp" in the same directory and flushed, renamed over the
// file, and the directory is flushed. 1 when a step fails (logged: step, path,
// errno); until the rename the file keeps its old content. Content over
// STORE_FILE_MAX_BYTES also gives 1.
int StoreFile_Write(unsigned device, uint32_t offset, const void* data, size_t length);
// Seek, read; fewer than `length` bytes gives 1.
int StoreFile_Read(unsigned device, uint32_t offset, void* buffer, size_t length);
// Not open: 0. 1 if the close failed.
int StoreFile_Close(unsigned device);
// Closes if open; always 0.
int StoreFile_ForceClose();
bool StoreFile_IsOpen();

#endif  // DAEMON_STOREFILE_H
