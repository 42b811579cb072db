/*
 * Plays the role of a graphics allocator. Each allocation pairs a calloc'd native handle, holding
 * one serial integer, with a separate zeroed memory block. A process-wide map from handle pointer
 * to Block records each block's address, size and reference count, all under one mutex.
 * GrallocRetain and GrallocFree move the count, and the free that brings it to zero erases the
 * entry and releases both allocations. GrallocLookup turns a handle back into its memory. Any
 * pointer not in the map is refused.
 */
#include "ui/Gralloc.h"

#include <stdlib.h>
#include <string.h>

#include <map>
#include <mutex>

namespace android {

namespace {

struct Block {
  void* base;
  size_t size;
  int refs;
};

std::mutex g_lock;
// A function-local static, so the map is built on first use regardless of static initialisation
// order.
std::map<const native_handle_t*, Block>& Blocks() {
  static std::map<const native_handle_t*, Block> blocks;
  return blocks;
}

}  // namespace

native_handle_t* GrallocAlloc(size_t size) {
  // The handle carries one integer: a serial number, like a real allocator's
  // buffer id. The memory itself is found through the table.
  native_handle_t* h = static_cast<native_handle_t*>(calloc(1, sizeof(native_handle_t) + sizeof(int)));
  // A zero size still gets one byte, so calloc returns a real block. The recorded size stays 0.
  void* base = calloc(1, size ? size : 1);
  if (!h || !base) {
    free(h);
    free(base);
    return nullptr;
  }
  static int serial = 0;
  std::lock_guard<std::mutex> lock(g_lock);
  h->version = sizeof(native_handle_t);
  h->numFds = 0;
  h->numInts = 1;
  h->data[0] = ++serial;
  // The allocation itself counts as the first reference.
  Blocks()[h] = Block{base, size, 1};
  return h;
}

bool GrallocRetain(const native_handle_t* handle) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Blocks().find(handle);
  if (it == Blocks().end()) return false;
  it->second.refs++;
  return true;
}

void GrallocFree(const native_handle_t* handle) {
  if (!handle) return;
  void* base = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = Blocks().find(handle);
    // An unknown handle, or one whose count stays above zero, is left alone. The memory is freed
    // only after the lock is released.
    if (it == Blocks().end() || --it->second.refs > 0) return;
    base = it->second.base;
    Blocks().erase(it);
  }
  free(base);
  free(const_cast<native_handle_t*>(handle));
}

bool GrallocLookup(const native_handle_t* handle, void** base, size_t* size) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = Blocks().find(handle);
  if (it == Blocks().end()) return false;
  if (base) *base = it->second.base;
  if (size) *size = it->second.size;
  return true;
}

}  // namespace android
