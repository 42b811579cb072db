#include <utils/RefBase.h>

namespace android {

namespace {
// The count before the first strong reference: lets onFirstRef() run exactly
// once and keeps an object that was never referenced from being deleted.
const int32_t kInitialStrongValue = 1 << 28;
}  // namespace

RefBase::RefBase() : mStrong(kInitialStrongValue) {}

RefBase::~RefBase() {}

void RefBase::incStrong(const void*) const {
  int32_t c = mStrong.fetch_add(1, std::memory_order_relaxed);
  if (c != kInitialStrongValue) return;
  mStrong.fetch_sub(kInitialStrongValue, std::memory_order_relaxed);
  const_cast<RefBase*>(this)->onFirstRef();
}

void RefBase::forceIncStrong(const void* id) const { incStrong(id); }

void RefBase::decStrong(const void* id) const {
  // acq_rel rather than release plus a fence: the same ordering, in a form
  // ThreadSanitizer follows.
  int32_t c = mStrong.fetch_sub(1, std::memory_order_acq_rel);
  if (c == 1) {
    const_cast<RefBase*>(this)->onLastStrongRef(id);
    delete this;
  }
}

int32_t RefBase::getStrongCount() const {
  int32_t c = mStrong.load(std::memory_order_relaxed);
  return c >= kInitialStrongValue ? c - kInitialStrongValue : c;
}

void RefBase::onFirstRef() {}

void RefBase::onLastStrongRef(const void*) {}

}  // namespace android
