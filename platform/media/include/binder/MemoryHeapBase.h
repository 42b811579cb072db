#ifndef PLATFORM_BINDER_MEMORYHEAPBASE_H
#define PLATFORM_BINDER_MEMORYHEAPBASE_H

// MemoryHeapBase: an anonymous shared mapping (memfd) of a given size.

#include <binder/IMemory.h>

namespace android {

class MemoryHeapBase : public BnMemoryHeap {
 public:
  // size is rounded up to whole pages. getHeapID() is -1 when the mapping
  // failed (getBase() is then null).
  explicit MemoryHeapBase(size_t size, uint32_t flags = 0, const char* name = nullptr);

  int getHeapID() const override { return mFD; }
  void* getBase() const override { return mBase; }
  size_t getSize() const override { return mSize; }
  uint32_t getFlags() const override { return mFlags; }
  uint32_t getOffset() const override { return 0; }
  const char* getName() const { return mName; }

 protected:
  ~MemoryHeapBase() override;

 private:
  int mFD;
  void* mBase;
  size_t mSize;
  uint32_t mFlags;
  char mName[64];
};

}  // namespace android

#endif
