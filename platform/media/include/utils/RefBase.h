#ifndef PLATFORM_UTILS_REFBASE_H
#define PLATFORM_UTILS_REFBASE_H

// RefBase: base of reference-counted platform objects. The object is deleted
// when the last strong reference goes; onFirstRef() runs when the first one
// is taken. Counting is atomic, so references may move between threads.

#include <atomic>
#include <stdint.h>

#include <utils/StrongPointer.h>

namespace android {

class RefBase {
 public:
  void incStrong(const void* id) const;
  void decStrong(const void* id) const;
  void forceIncStrong(const void* id) const;
  // Number of strong references; only meaningful for diagnostics and tests.
  int32_t getStrongCount() const;

 protected:
  RefBase();
  virtual ~RefBase();

  // Called once, when the first strong reference is taken.
  virtual void onFirstRef();
  // Called when the last strong reference is about to go.
  virtual void onLastStrongRef(const void* id);

 private:
  RefBase(const RefBase&) = delete;
  RefBase& operator=(const RefBase&) = delete;

  mutable std::atomic<int32_t> mStrong;
};

// LightRefBase: a counter without the hooks, for small value-like objects.
template <class T>
class LightRefBase {
 public:
  LightRefBase() : mCount(0) {}
  void incStrong(const void*) const { mCount.fetch_add(1, std::memory_order_relaxed); }
  void decStrong(const void*) const {
    if (mCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete static_cast<const T*>(this);
  }
  int32_t getStrongCount() const { return mCount.load(); }

 protected:
  ~LightRefBase() {}

 private:
  mutable std::atomic<int32_t> mCount;
};

// wp<T>: names an object without keeping it alive. The stand-in's weak
// references only identify an object (whose binder died, which recipient
// to unlink); they cannot be promoted to a strong reference.
template <typename T>
class wp {
 public:
  wp() : m_ptr(nullptr) {}
  wp(T* other) : m_ptr(other) {}  // NOLINT: implicit like the platform's
  wp(const sp<T>& other) : m_ptr(other.get()) {}  // NOLINT
  template <typename U>
  wp(const sp<U>& other) : m_ptr(other.get()) {}  // NOLINT

  // The object, which may be gone: compare it, never use it.
  T* unsafe_get() const { return m_ptr; }
  bool operator==(const wp<T>& o) const { return m_ptr == o.m_ptr; }
  bool operator!=(const wp<T>& o) const { return m_ptr != o.m_ptr; }

 private:
  T* m_ptr;
};

}  // namespace android

#endif
