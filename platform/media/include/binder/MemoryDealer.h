#ifndef PLATFORM_BINDER_MEMORYDEALER_H
#define PLATFORM_BINDER_MEMORYDEALER_H

// MemoryDealer: hands out IMemory ranges of one shared heap. A range goes
// back to the dealer when its last reference is dropped (or by deallocate()).
// Ranges are aligned to 32 bytes; the heap is the asked size rounded up to
// whole pages.

#include <binder/IMemory.h>
#include <binder/MemoryHeapBase.h>
#include <utils/threads.h>

#include <map>

namespace android {

class MemoryDealer : public RefBase {
 public:
  explicit MemoryDealer(size_t size, const char* name = nullptr, uint32_t flags = 0);

  // A new range of at least `size` bytes, or null when the heap has no room.
  virtual sp<IMemory> allocate(size_t size);
  // Returns the range starting at `offset` to the heap.
  virtual void deallocate(size_t offset);
  virtual const sp<IMemoryHeap>& getMemoryHeap() const { return mHeap; }

  // Bytes currently handed out (for tests).
  size_t allocatedBytes() const;

 protected:
  ~MemoryDealer() override;

 private:
  mutable Mutex mLock;
  sp<IMemoryHeap> mHeap;
  std::map<size_t, size_t> mUsed;  // offset -> length
};

}  // namespace android

#endif
