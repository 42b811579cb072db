/*
 * Derives pointer, size and offset of a memory range from getMemory; pointer() adds the offset to
 * the heap base and is null without a heap or base.
 */
#include <binder/IMemory.h>

namespace android {

IMPLEMENT_META_INTERFACE(MemoryHeap, "android.utils.IMemoryHeap")
IMPLEMENT_META_INTERFACE(Memory, "android.utils.IMemory")

void* IMemory::pointer() const {
  ssize_t offset = 0;
  sp<IMemoryHeap> heap = getMemory(&offset);
  void* base = heap != nullptr ? heap->base() : nullptr;
  return base ? static_cast<char*>(base) + offset : nullptr;
}

size_t IMemory::size() const {
  size_t size = 0;
  getMemory(nullptr, &size);
  return size;
}

ssize_t IMemory::offset() const {
  ssize_t offset = 0;
  getMemory(&offset);
  return offset;
}

}  // namespace android
