// Arbitrary bytes as an H.264 stream: the access-unit splitter of the test
// support, the sequence-parameter-set reader and the component's
// stream-structure engine (the one of builds without libavcodec) must take
// anything without reading out of bounds or inventing impossible pictures.

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include <media_testing/Clips.h>

#include "media/DecodeEngine.h"
#include "media/StreamInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> stream(data, data + size);
  std::vector<std::vector<uint8_t>> units = media_testing::SplitAccessUnits(stream);
  size_t total = 0;
  for (const auto& u : units) total += u.size();
  if (total > size) __builtin_trap();

  for (size_t i = 0; i + 4 < size; i++) {
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1f) == 7) {
      android::SequenceInfo info;
      if (android::ParseSequenceParameterSet(data + i + 4, size - i - 4, &info)) {
        if (info.width <= 0 || info.height <= 0 || info.width > 4096 || info.height > 4096 ||
            info.cropLeft < 0 || info.cropRight > info.width || info.cropBottom > info.height ||
            info.cropLeft >= info.cropRight || info.cropTop >= info.cropBottom) {
          __builtin_trap();
        }
      }
    }
  }

  std::unique_ptr<android::DecodeEngine> engine = android::DecodeEngine::Create();
  android::Picture picture;
  size_t chunk = size % 7 + 1;
  for (size_t pos = 0; pos < size; pos += chunk) {
    size_t n = size - pos < chunk ? size - pos : chunk;
    engine->feed(data + pos, n, (int64_t)pos);
    while (engine->nextPicture(&picture)) {
      if (picture.planes[0] == nullptr || picture.width <= 0) __builtin_trap();
    }
  }
  engine->drain();
  while (engine->nextPicture(&picture)) {
  }
  return 0;
}
