#ifndef PLATFORM_UTILS_STRING16_H
#define PLATFORM_UTILS_STRING16_H

// String16: the platform's UTF-16 string, used for service and interface
// names. The stand-in keeps the text as UTF-8; only ASCII names pass here.

#include <string>

#include <utils/String8.h>

namespace android {

class String16 {
 public:
  String16() {}
  explicit String16(const char* s) : mStr(s ? s : "") {}
  explicit String16(const String8& s) : mStr(s.string()) {}

  size_t size() const { return mStr.size(); }
  bool operator==(const String16& o) const { return mStr == o.mStr; }
  bool operator!=(const String16& o) const { return mStr != o.mStr; }
  bool operator<(const String16& o) const { return mStr < o.mStr; }

  // The name as UTF-8 (stand-in helper for logs).
  const char* utf8() const { return mStr.c_str(); }

 private:
  std::string mStr;
};

}  // namespace android

#endif
