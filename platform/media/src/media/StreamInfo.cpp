/*
 * Reads an H.264 sequence parameter set for the decoded size and visible rectangle. Bits strips
 * emulation prevention bytes once, then serves fixed-width and Exp-Golomb fields.
 * ParseSequenceParameterSet reads the fields in stream order and discards those it does not need.
 * It rejects non-4:2:0 streams, oversized or empty crops, and reads that ran out of data.
 */
#include "media/StreamInfo.h"

#include <vector>

namespace android {

namespace {

// Bit reader over the unescaped payload; reading past the end sets `bad`.
class Bits {
 public:
  Bits(const uint8_t* data, size_t size) {
    int zeros = 0;
    for (size_t i = 0; i < size; i++) {
      // After two zero bytes, a 3 is dropped and the zero count resets, so 00 00 03 01 becomes 00
      // 00 01.
      if (zeros >= 2 && data[i] == 3) {  // emulation prevention byte
        zeros = 0;
        continue;
      }
      zeros = data[i] == 0 ? zeros + 1 : 0;
      mBytes.push_back(data[i]);
    }
  }
  uint32_t u(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; i++) {
      // A read past the end yields 0 and sets bad, so parsing carries on and the result is
      // rejected at the single check of bad.
      if (mPos >= mBytes.size() * 8) {
        bad = true;
        return 0;
      }
      v = (v << 1) | ((mBytes[mPos / 8] >> (7 - mPos % 8)) & 1u);
      mPos++;
    }
    return v;
  }
  uint32_t ue() {
    int zeros = 0;
    while (u(1) == 0 && !bad) {
      if (++zeros > 31) {
        bad = true;
        return 0;
      }
    }
    // Leading zeros n, then n more bits: bits 0 0 1 1 1 give 3 + 3 = 6. Capping n at 31 keeps the
    // shift within 32 bits.
    return ((1u << zeros) - 1) + u(zeros);
  }
  int32_t se() {
    uint32_t k = ue();
    // Codes map 1 to 1, 2 to -1, 3 to 2 and 4 to -2.
    return (k & 1) ? (int32_t)((k + 1) / 2) : -(int32_t)(k / 2);
  }
  bool bad = false;

 private:
  std::vector<uint8_t> mBytes;
  size_t mPos = 0;
};

void SkipScalingList(Bits& b, int size) {
  int last = 8, next = 8;
  for (int j = 0; j < size; j++) {
    // The deltas are read only to move the bit position. Once next reaches 0, no more deltas are
    // read for this list.
    if (next != 0) next = (last + b.se() + 256) % 256;
    last = next == 0 ? last : next;
  }
}

}  // namespace

bool ParseSequenceParameterSet(const uint8_t* data, size_t size, SequenceInfo* out) {
  Bits b(data, size);
  uint32_t profile = b.u(8);
  b.u(16);  // constraint flags, level
  b.ue();   // seq_parameter_set_id
  uint32_t chroma = 1;
  // Only these profiles carry chroma_format_idc and the fields after it; every other profile is
  // 4:2:0.
  if (profile == 100 || profile == 110 || profile == 122 || profile == 244 || profile == 44 ||
      profile == 83 || profile == 86 || profile == 118 || profile == 128 || profile == 138 ||
      profile == 139 || profile == 134 || profile == 135) {
    chroma = b.ue();
    if (chroma == 3) b.u(1);
    b.ue();  // bit depths
    b.ue();
    b.u(1);
    if (b.u(1)) {
      // There are 8 list flags, or 12 for 4:4:4. The first six lists have 16 entries and the rest
      // have 64.
      for (int i = 0; i < (chroma != 3 ? 8 : 12); i++) {
        if (b.u(1)) SkipScalingList(b, i < 6 ? 16 : 64);
      }
    }
  }
  if (chroma != 1) return false;
  b.ue();  // log2_max_frame_num_minus4
  uint32_t pocType = b.ue();
  if (pocType == 0) {
    b.ue();
  } else if (pocType == 1) {
    b.u(1);
    b.se();
    b.se();
    uint32_t n = b.ue();
    // Bounds the loop on a garbage count.
    if (n > 255) return false;
    for (uint32_t i = 0; i < n; i++) b.se();
  }
  b.ue();  // max_num_ref_frames
  b.u(1);
  uint32_t widthMbs = b.ue() + 1;
  uint32_t heightUnits = b.ue() + 1;
  uint32_t frameMbsOnly = b.u(1);
  if (!frameMbsOnly) b.u(1);
  b.u(1);  // direct_8x8_inference
  uint32_t cl = 0, cr = 0, ct = 0, cb = 0;
  if (b.u(1)) {
    cl = b.ue();
    cr = b.ue();
    ct = b.ue();
    cb = b.ue();
  }
  // 256 macroblocks of 16 pixels make 4096.
  if (b.bad || widthMbs > 256 || heightUnits > 256) return false;  // 4096 pixels at most
  if (cl > 4096 || cr > 4096 || ct > 4096 || cb > 4096) return false;
  SequenceInfo info;
  info.width = (int)widthMbs * 16;
  info.height = (int)((2 - frameMbsOnly) * heightUnits * 16);
  if (info.height > 4096) return false;
  // Crop offsets count 2-pixel units, and vertically 4 when fields are allowed. Example: 120 and
  // 68 units, frame-only, crop_bottom 4 gives 1920x1088 with cropBottom 1088 - 8 = 1080.
  const int unitY = 2 * (2 - (int)frameMbsOnly);
  info.cropLeft = (int)cl * 2;
  info.cropRight = info.width - (int)cr * 2;
  info.cropTop = (int)ct * unitY;
  info.cropBottom = info.height - (int)cb * unitY;
  // The crop must leave a non-empty rectangle.
  if (info.cropRight <= info.cropLeft || info.cropBottom <= info.cropTop) return false;
  *out = info;
  return true;
}

}  // namespace android
