/*
 * Keeps the text in a std::string behind the platform's String8 calls; the one-argument
 * constructor, setTo and append treat a null pointer as an empty string.
 */
#ifndef PLATFORM_UTILS_STRING8_H
#define PLATFORM_UTILS_STRING8_H

// String8: an 8-bit (UTF-8) string value.

#include <string.h>
#include <string>

namespace android {

class String8 {
 public:
  String8() {}
  String8(const char* s) : mStr(s ? s : "") {}  // NOLINT: implicit like the platform's
  // Copies exactly len bytes, keeping any embedded NULs, and has no null check, unlike the
  // one-argument form.
  String8(const char* s, size_t len) : mStr(s, len) {}

  const char* string() const { return mStr.c_str(); }
  const char* c_str() const { return mStr.c_str(); }
  size_t size() const { return mStr.size(); }
  size_t length() const { return mStr.size(); }
  bool isEmpty() const { return mStr.empty(); }
  // The pointer from string(), c_str() or this conversion stays valid only until the String8 is
  // changed or destroyed.
  operator const char*() const { return mStr.c_str(); }

  void setTo(const char* s) { mStr = s ? s : ""; }
  void append(const char* s) { mStr += s ? s : ""; }

  bool operator==(const String8& o) const { return mStr == o.mStr; }
  bool operator!=(const String8& o) const { return mStr != o.mStr; }
  bool operator<(const String8& o) const { return mStr < o.mStr; }

 private:
  std::string mStr;
};

}  // namespace android

#endif
