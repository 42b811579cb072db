/*
 * Hands out ranges of one shared-memory heap. allocate picks a first-fit offset among the used
 * ranges, which an offset-ordered map keeps, and wraps it in an Allocation that holds the dealer
 * and the heap. When the last reference to that Allocation goes, its destructor calls deallocate
 * and the range is free again.
 */
#include <binder/MemoryDealer.h>

#include <android/log.h>

namespace android {

namespace {

const size_t kAlign = 32;

// One range handed out by a dealer; returns itself to the dealer when the
// last reference goes.
class Allocation : public BnMemory {
 public:
  Allocation(const sp<MemoryDealer>& dealer, const sp<IMemoryHeap>& heap, ssize_t offset,
             size_t size)
      : mDealer(dealer), mHeap(heap), mOffset(offset), mSize(size) {}

  sp<IMemoryHeap> getMemory(ssize_t* offset, size_t* size) const override {
    if (offset) *offset = mOffset;
    if (size) *size = mSize;
    return mHeap;
  }

 protected:
  ~Allocation() override { mDealer->deallocate((size_t)mOffset); }

 private:
  sp<MemoryDealer> mDealer;
  sp<IMemoryHeap> mHeap;
  ssize_t mOffset;
  size_t mSize;
};

}  // namespace

MemoryDealer::MemoryDealer(size_t size, const char* name, uint32_t flags)
    : mHeap(new MemoryHeapBase(size, flags, name)) {}

MemoryDealer::~MemoryDealer() {}

sp<IMemory> MemoryDealer::allocate(size_t size) {
  if (mHeap->getBase() == nullptr || size == 0) return nullptr;
  // Rounded up to the 32-byte alignment, e.g. 40 bytes need a 64-byte gap.
  size_t want = (size + kAlign - 1) / kAlign * kAlign;
  size_t offset = 0;
  {
    Mutex::Autolock lock(mLock);
    // First fit between the ranges in use (kept sorted by offset).
    bool found = false;
    for (auto& used : mUsed) {
      if (used.first - offset >= want) {
        found = true;
        break;
      }
      // The map stores the requested size, so the end of each range is rounded up again here; 40
      // bytes at offset 0 make the next candidate offset 64.
      offset = used.first + (used.second + kAlign - 1) / kAlign * kAlign;
    }
    // After the last range the exact requested size is enough, even when the rounded size would
    // not fit.
    if (!found && mHeap->getSize() - offset < want) {
      if (offset > mHeap->getSize() || mHeap->getSize() - offset < size) {
        __android_log_print(ANDROID_LOG_WARN, "MemoryDealer",
                            "no room for %zu bytes in a heap of %zu", size, mHeap->getSize());
        return nullptr;
      }
    }
    mUsed[offset] = size;
  }
  return new Allocation(this, mHeap, (ssize_t)offset, size);
}

void MemoryDealer::deallocate(size_t offset) {
  Mutex::Autolock lock(mLock);
  mUsed.erase(offset);
}

size_t MemoryDealer::allocatedBytes() const {
  Mutex::Autolock lock(mLock);
  size_t total = 0;
  for (auto& used : mUsed) total += used.second;
  return total;
}

}  // namespace android
