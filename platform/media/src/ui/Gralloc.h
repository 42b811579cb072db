#ifndef PLATFORM_MEDIA_SRC_UI_GRALLOC_H
#define PLATFORM_MEDIA_SRC_UI_GRALLOC_H

// The stand-in graphics allocator: pixel memory named by a native handle.
// Each user of a handle holds a reference (the allocation is the first);
// the memory goes with the last. Lookups of other pointers fail.

#include <stddef.h>

#include <cutils/native_handle.h>

namespace android {

// A new zeroed block of `size` bytes and its handle; null on failure.
native_handle_t* GrallocAlloc(size_t size);
// Takes and drops a reference; false when the handle is unknown.
bool GrallocRetain(const native_handle_t* handle);
void GrallocFree(const native_handle_t* handle);
// Address and size of the block behind `handle`; false when unknown.
bool GrallocLookup(const native_handle_t* handle, void** base, size_t* size);

}  // namespace android

#endif
