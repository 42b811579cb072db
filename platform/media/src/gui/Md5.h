#ifndef PLATFORM_MEDIA_SRC_GUI_MD5_H
#define PLATFORM_MEDIA_SRC_GUI_MD5_H

// MD5 (RFC 1321), for frame checksums comparable with ffmpeg's framemd5.

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace android {

class Md5 {
 public:
  Md5();
  void Update(const void* data, size_t len);
  // Lower-case hex digest; the object must not be updated afterwards.
  std::string HexDigest();

 private:
  void Block(const uint8_t* p);
  uint32_t mState[4];
  uint64_t mLength;
  uint8_t mBuffer[64];
  size_t mFill;
};

}  // namespace android

#endif
