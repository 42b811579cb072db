/*
 * Builds a PNG file entirely in memory and writes it in one go. The RGB rows become filtered
 * scanlines, those are wrapped in a zlib stream of uncompressed stored blocks with an Adler-32
 * trailer, and the result goes into IHDR, IDAT and IEND chunks. Chunk() frames each piece with its
 * length and CRC.
 */
#include "Png.h"

#include <stdio.h>

namespace media_testing {

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < n; i++) {
    crc ^= p[i];
    // Bitwise CRC-32 with the reflected polynomial. 0u - (crc & 1u) is all ones when the low bit
    // is set and zero otherwise, so the polynomial is XORed in only then.
    for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::vector<uint8_t>* v, uint32_t x) {
  v->push_back((uint8_t)(x >> 24));
  v->push_back((uint8_t)(x >> 16));
  v->push_back((uint8_t)(x >> 8));
  v->push_back((uint8_t)x);
}

void Chunk(std::vector<uint8_t>* out, const char type[4], const std::vector<uint8_t>& data) {
  Put32(out, (uint32_t)data.size());
  // The length covers the data only, while the CRC covers the type bytes plus the data.
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out->insert(out->end(), body.begin(), body.end());
  Put32(out, Crc32(body.data(), body.size()));
}

}  // namespace

bool WriteRgbPng(const std::string& path, const std::vector<uint8_t>& rgb, int width, int height) {
  if (width <= 0 || height <= 0 || rgb.size() < (size_t)width * height * 3) return false;
  // Raw scanlines, each with filter byte 0.
  std::vector<uint8_t> raw;
  // Each row takes one filter byte plus three bytes per pixel.
  raw.reserve((size_t)(width * 3 + 1) * height);
  for (int y = 0; y < height; y++) {
    raw.push_back(0);
    const uint8_t* row = rgb.data() + (size_t)y * width * 3;
    raw.insert(raw.end(), row, row + (size_t)width * 3);
  }
  // zlib stream of stored blocks (at most 65535 bytes each) and Adler-32.
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    // Stored blocks hold at most 65535 bytes. A 320x240 image has 961 * 240 = 230640 raw bytes,
    // which gives blocks of 65535, 65535, 65535 and 34035.
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    bool last = pos + n == raw.size();
    // The header byte sets only the final-block bit, with block type 00 for stored data. LEN and
    // its one's complement NLEN follow, both little-endian.
    z.push_back(last ? 1 : 0);
    z.push_back((uint8_t)n);
    z.push_back((uint8_t)(n >> 8));
    z.push_back((uint8_t)~n);
    z.push_back((uint8_t)(~n >> 8));
    z.insert(z.end(), raw.begin() + (long)pos, raw.begin() + (long)(pos + n));
    pos += n;
  } while (pos < raw.size());
  // Adler-32 is taken over the uncompressed scanlines and appended big-endian, as zlib requires.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(&z, (b << 16) | a);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(&ihdr, (uint32_t)width);
  Put32(&ihdr, (uint32_t)height);
  // Bit depth 8 and colour type 2 (truecolour), followed by compression, filter and interlace
  // methods all set to 0.
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  Chunk(&png, "IHDR", ihdr);
  Chunk(&png, "IDAT", z);
  Chunk(&png, "IEND", {});
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(png.data(), 1, png.size(), f) == png.size();
  return fclose(f) == 0 && ok;
}

}  // namespace media_testing
