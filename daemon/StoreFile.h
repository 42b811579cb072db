#ifndef DAEMON_STOREFILE_H
#define DAEMON_STOREFILE_H

// File backend of the motion library's calibration store: the file
// "/data/data/tavi/TVNVM<device>" (only device 0 exists). One process-wide
// descriptor; no locking and no log lines — results travel back through the
// store.
//
// Results: 0 success, 1 failure, 5 bad device or file not open.

#include <stddef.h>
#include <stdint.h>

#define STORE_FILE_DIR "/data/data/tavi/"

enum StoreFileResult {
  kStoreOk = 0,
  kStoreFail = 1,
  kStoreBadDevice = 5,
};

// Already open: 0. Creates the directory (0770) and the file (0777 less the
// umask) as needed.
int StoreFile_Open(unsigned device);
// Seek, write, fsync. A short write is not detected.
int StoreFile_Write(unsigned device, uint32_t offset, const void* data, size_t length);
// Seek, read; fewer than `length` bytes gives 1.
int StoreFile_Read(unsigned device, uint32_t offset, void* buffer, size_t length);
// Not open: 0. 1 if the close failed.
int StoreFile_Close(unsigned device);
// Closes if open; always 0.
int StoreFile_ForceClose();
bool StoreFile_IsOpen();

#endif  // DAEMON_STOREFILE_H
