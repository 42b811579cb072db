/*
 * Lets a RefBase object be handed to C code as a native window structure. The constructor points
 * common.incRef/decRef at static trampolines that turn the base pointer back into the object and
 * change its RefBase count. C users and sp<> therefore share one count.
 */
#ifndef PLATFORM_UI_ANATIVEOBJECTBASE_H
#define PLATFORM_UI_ANATIVEOBJECTBASE_H

// ANativeObjectBase: joins a native window structure (whose C users count
// references through common.incRef/decRef) with a RefBase implementation.

#include <system/window.h>
#include <utils/RefBase.h>

namespace android {

template <typename NATIVE_TYPE, typename TYPE, typename REF>
class ANativeObjectBase : public NATIVE_TYPE, public REF {
 public:
  // Both counts are the same count.
  void incStrong(const void* id) const { REF::incStrong(id); }
  void decStrong(const void* id) const { REF::decStrong(id); }

 protected:
  typedef ANativeObjectBase<NATIVE_TYPE, TYPE, REF> BASE;
  ANativeObjectBase() : NATIVE_TYPE(), REF() {
    NATIVE_TYPE::common.incRef = incRef;
    NATIVE_TYPE::common.decRef = decRef;
  }
  // Lets TYPE recover the full object from the native pointer that C code passes in.
  static inline TYPE* getSelf(NATIVE_TYPE* self) { return static_cast<TYPE*>(self); }
  static inline TYPE const* getSelf(NATIVE_TYPE const* self) {
    return static_cast<TYPE const*>(self);
  }

 private:
  // common is the first member of NATIVE_TYPE, so reinterpreting base as NATIVE_TYPE* is valid.
  // The static_cast then moves to the full object, whichever base class comes first in its layout.
  static void incRef(android_native_base_t* base) {
    ANativeObjectBase* self = static_cast<ANativeObjectBase*>(reinterpret_cast<NATIVE_TYPE*>(base));
    self->REF::incStrong(self);
  }
  static void decRef(android_native_base_t* base) {
    ANativeObjectBase* self = static_cast<ANativeObjectBase*>(reinterpret_cast<NATIVE_TYPE*>(base));
    self->REF::decStrong(self);
  }
};

}  // namespace android

#endif
