#include <binder/Binder.h>

namespace android {

const String16& BBinder::getInterfaceDescriptor() const {
  static const String16 kEmpty("");
  return kEmpty;
}

}  // namespace android
