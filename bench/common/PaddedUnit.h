#ifndef BENCH_COMMON_PADDEDUNIT_H
#define BENCH_COMMON_PADDEDUNIT_H

// Points a libavcodec packet at a copy of one access unit followed by the
// zeroed padding libavcodec reads past a packet's end. Decoding straight
// from the unit's own vector would read beyond it. The media stand-in feeds
// libavcodec the same way, so both sides of a comparison pay for the copy.

#include <stdint.h>

#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

class PaddedUnit {
 public:
  // `packet` is valid until the next Set or the end of this object.
  void Set(AVPacket* packet, const std::vector<uint8_t>& unit) {
    bytes_.assign(unit.begin(), unit.end());
    bytes_.resize(unit.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    packet->data = bytes_.data();
    packet->size = static_cast<int>(unit.size());
  }

 private:
  std::vector<uint8_t> bytes_;
};

#endif
