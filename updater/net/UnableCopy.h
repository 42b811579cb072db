#ifndef HALYARD_NET_UNABLECOPY_H
#define HALYARD_NET_UNABLECOPY_H

// Base for objects that own a thread, a lock or a process-wide role and so
// must never be copied.
class UnableCopy {
 protected:
  UnableCopy() = default;
  ~UnableCopy() = default;

 public:
  UnableCopy(const UnableCopy&) = delete;
  UnableCopy& operator=(const UnableCopy&) = delete;
};

#endif
