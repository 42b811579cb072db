#ifndef PLATFORM_MEDIA_STAGEFRIGHT_METADATA_H
#define PLATFORM_MEDIA_STAGEFRIGHT_METADATA_H

// MetaData: typed values under four-character keys, describing a media
// format or one media buffer. Setting a key replaces its previous value.

#include <stdint.h>
#include <sys/types.h>

#include <map>
#include <string>

#include <utils/RefBase.h>
#include <utils/threads.h>

namespace android {

// A four-character key or type tag packed big-endian into 32 bits.
#define PLATFORM_FOURCC(a, b, c, d) \
  ((uint32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

enum : uint32_t {
  kKeyMIMEType = PLATFORM_FOURCC('m', 'i', 'm', 'e'),           // cstring
  kKeyWidth = PLATFORM_FOURCC('w', 'i', 'd', 't'),              // int32
  kKeyHeight = PLATFORM_FOURCC('h', 'e', 'i', 'g'),             // int32
  kKeyDisplayWidth = PLATFORM_FOURCC('d', 'W', 'i', 'd'),       // int32
  kKeyDisplayHeight = PLATFORM_FOURCC('d', 'H', 'g', 't'),      // int32
  kKeyColorFormat = PLATFORM_FOURCC('c', 'o', 'l', 'f'),        // int32
  kKeyCropRect = PLATFORM_FOURCC('c', 'r', 'o', 'p'),           // rect (left, top, right, bottom; inclusive)
  kKeyRotation = PLATFORM_FOURCC('r', 'o', 't', 'A'),           // int32, degrees
  kKeyTime = PLATFORM_FOURCC('t', 'i', 'm', 'e'),               // int64, microseconds
  kKeyIsSyncFrame = PLATFORM_FOURCC('s', 'y', 'n', 'c'),        // int32, bool
  kKeyIsCodecConfig = PLATFORM_FOURCC('c', 'o', 'n', 'f'),      // int32, bool
  kKeyIsUnreadable = PLATFORM_FOURCC('u', 'n', 'r', 'e'),       // int32, bool
  kKeyPlatformPrivate = PLATFORM_FOURCC('p', 'r', 'i', 'v'),    // pointer
  kKeyBufferID = PLATFORM_FOURCC('b', 'f', 'I', 'D'),           // pointer
  kKeyDecoderComponent = PLATFORM_FOURCC('d', 'e', 'c', 'C'),   // cstring
  kKeyRendered = PLATFORM_FOURCC('r', 'e', 'n', 'd'),           // int32, bool
  kKeyFrameRate = PLATFORM_FOURCC('f', 'r', 'm', 'R'),          // int32
  kKeyDuration = PLATFORM_FOURCC('d', 'u', 'r', 'a'),           // int64, microseconds
};

class MetaData : public RefBase {
 public:
  MetaData();
  MetaData(const MetaData& from);

  enum Type : uint32_t {
    TYPE_NONE = PLATFORM_FOURCC('n', 'o', 'n', 'e'),
    TYPE_C_STRING = PLATFORM_FOURCC('c', 's', 't', 'r'),
    TYPE_INT32 = PLATFORM_FOURCC('i', 'n', '3', '2'),
    TYPE_INT64 = PLATFORM_FOURCC('i', 'n', '6', '4'),
    TYPE_FLOAT = PLATFORM_FOURCC('f', 'l', 'o', 'a'),
    TYPE_POINTER = PLATFORM_FOURCC('p', 't', 'r', ' '),
    TYPE_RECT = PLATFORM_FOURCC('r', 'e', 'c', 't'),
  };

  void clear();
  bool remove(uint32_t key);

  bool setCString(uint32_t key, const char* value);
  bool setInt32(uint32_t key, int32_t value);
  bool setInt64(uint32_t key, int64_t value);
  bool setFloat(uint32_t key, float value);
  bool setPointer(uint32_t key, void* value);
  bool setRect(uint32_t key, int32_t left, int32_t top, int32_t right, int32_t bottom);

  // Each find returns false (and leaves the out-values) when the key is
  // missing or holds another type.
  bool findCString(uint32_t key, const char** value);
  bool findInt32(uint32_t key, int32_t* value);
  bool findInt64(uint32_t key, int64_t* value);
  bool findFloat(uint32_t key, float* value);
  bool findPointer(uint32_t key, void** value);
  bool findRect(uint32_t key, int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

  bool hasKey(uint32_t key) const;
  size_t countEntries() const;

 protected:
  ~MetaData() override;

 private:
  struct Item {
    uint32_t type = TYPE_NONE;
    int64_t i64 = 0;
    float f = 0;
    void* ptr = nullptr;
    int32_t rect[4] = {0, 0, 0, 0};
    std::string str;
  };
  bool find(uint32_t key, uint32_t type, Item* out) const;

  mutable Mutex mLock;
  std::map<uint32_t, Item> mItems;
};

}  // namespace android

#endif
