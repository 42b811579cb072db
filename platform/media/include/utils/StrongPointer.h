#ifndef PLATFORM_UTILS_STRONGPOINTER_H
#define PLATFORM_UTILS_STRONGPOINTER_H

// sp<T>: a strong reference to an object that counts its own references
// through incStrong()/decStrong() (RefBase, LightRefBase, ANativeWindow and
// the other native window objects).

#include <stddef.h>

namespace android {

template <typename T>
class sp {
 public:
  sp() : m_ptr(nullptr) {}
  sp(T* other) : m_ptr(other) {  // NOLINT: implicit like the platform's
    if (other) other->incStrong(this);
  }
  sp(const sp<T>& other) : m_ptr(other.m_ptr) {
    if (m_ptr) m_ptr->incStrong(this);
  }
  template <typename U>
  sp(U* other) : m_ptr(other) {  // NOLINT
    if (other) static_cast<T*>(other)->incStrong(this);
  }
  template <typename U>
  sp(const sp<U>& other) : m_ptr(other.get()) {  // NOLINT
    if (m_ptr) m_ptr->incStrong(this);
  }
  ~sp() {
    if (m_ptr) m_ptr->decStrong(this);
  }

  sp& operator=(const sp<T>& other) {
    T* otherPtr = other.m_ptr;
    if (otherPtr) otherPtr->incStrong(this);
    if (m_ptr) m_ptr->decStrong(this);
    m_ptr = otherPtr;
    return *this;
  }
  sp& operator=(T* other) {
    if (other) other->incStrong(this);
    if (m_ptr) m_ptr->decStrong(this);
    m_ptr = other;
    return *this;
  }
  template <typename U>
  sp& operator=(const sp<U>& other) {
    return *this = static_cast<T*>(other.get());
  }
  template <typename U>
  sp& operator=(U* other) {
    return *this = static_cast<T*>(other);
  }

  // Drops the reference (the object dies when it was the last one).
  void clear() {
    if (m_ptr) {
      m_ptr->decStrong(this);
      m_ptr = nullptr;
    }
  }

  T& operator*() const { return *m_ptr; }
  T* operator->() const { return m_ptr; }
  T* get() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

  bool operator==(const T* o) const { return m_ptr == o; }
  bool operator!=(const T* o) const { return m_ptr != o; }
  bool operator<(const T* o) const { return m_ptr < o; }
  template <typename U>
  bool operator==(const sp<U>& o) const { return m_ptr == o.get(); }
  template <typename U>
  bool operator!=(const sp<U>& o) const { return m_ptr != o.get(); }
  template <typename U>
  bool operator<(const sp<U>& o) const { return m_ptr < o.get(); }

 private:
  T* m_ptr;
};

}  // namespace android

#endif
