#ifndef MOTIONLIB_LIBBACKEND_H
#define MOTIONLIB_LIBBACKEND_H

// What the library needs from the program that links it, besides the two
// callbacks of MotionLib.h: the file behind the calibration store (CalNvm)
// and the sink of the library's debug log (LibLog). korvod implements both in
// daemon/backend/; a test program that links the library without the daemon
// provides its own. Plain synchronous functions; the library serialises its
// own calls to them.

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

// ---- Store file. Every operation takes the store device number; only
// ---- device 0 exists, any other gives kStoreBadDevice.

enum StoreFileResult {
  kStoreOk = 0,
  kStoreFail = 1,
  kStoreBadDevice = 5,  // also: the file is not open
};

// Already open: 0. Otherwise creates what is missing and opens the file
// read-write; 1 when it cannot be opened.
int StoreFile_Open(unsigned device);
// Puts `data` at `offset` and flushes it to storage; 1 on failure, 5 when
// not open.
int StoreFile_Write(unsigned device, uint32_t offset, const void* data, size_t length);
// Reads `length` bytes at `offset`; fewer (or an error) gives 1, 5 when not
// open.
int StoreFile_Read(unsigned device, uint32_t offset, void* buffer, size_t length);
// Not open: 0. 1 if the close failed.
int StoreFile_Close(unsigned device);
// Closes if open; always 0.
int StoreFile_ForceClose();
bool StoreFile_IsOpen();

// ---- Debug sink: takes every LibLog message that passed the library's
// ---- level and module filter.
void DebugSink_Write(int level, int module, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

#endif  // MOTIONLIB_LIBBACKEND_H
