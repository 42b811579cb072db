#ifndef PLATFORM_BINDER_IMEMORY_H
#define PLATFORM_BINDER_IMEMORY_H

// IMemoryHeap: a block of shared memory mapped into this process.
// IMemory: a range inside such a heap.

#include <stdint.h>
#include <sys/types.h>

#include <binder/IInterface.h>
#include <utils/Errors.h>

namespace android {

class IMemoryHeap : public IInterface {
 public:
  DECLARE_META_INTERFACE(MemoryHeap)

  enum { READ_ONLY = 0x00000001 };

  virtual int getHeapID() const = 0;  // file descriptor of the shared mapping
  virtual void* getBase() const = 0;
  virtual size_t getSize() const = 0;
  virtual uint32_t getFlags() const = 0;
  virtual uint32_t getOffset() const = 0;

  int heapID() const { return getHeapID(); }
  void* base() const { return getBase(); }
  size_t virtualSize() const { return getSize(); }
};

class BnMemoryHeap : public BnInterface<IMemoryHeap> {};

class IMemory : public IInterface {
 public:
  DECLARE_META_INTERFACE(Memory)

  // The heap this range lives in; offset and size of the range when asked.
  virtual sp<IMemoryHeap> getMemory(ssize_t* offset = nullptr, size_t* size = nullptr) const = 0;

  void* pointer() const;
  size_t size() const;
  ssize_t offset() const;
};

class BnMemory : public BnInterface<IMemory> {};

}  // namespace android

#endif
