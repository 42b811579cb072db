/*
 * Computes the byte size of a frame in a 64x32-tiled YUV 4:2:0 layout and reads the chipset family
 * from the SoC build id in sysfs.
 */
#include "HardwareProbe.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kBuildIdPath[] = "/sys/devices/system/soc/soc0/build_id";
constexpr unsigned kTileBytes = 2048;
constexpr unsigned kPlaneAlign = 8192;

// align must be nonzero; for example, RoundUp(4096, 8192) gives 8192.
unsigned RoundUp(unsigned value, unsigned align) { return (value + align - 1) / align * align; }

}  // namespace

int TiledFrameSize(int width, int height) {
  unsigned w = static_cast<unsigned>(width);
  unsigned h = static_cast<unsigned>(height);
  // Tiles per row is ceil(w / 64) rounded up to even. For 64 x 32: 2 tiles per row and 2 luma
  // tiles, so 4096 bytes, rounded to 8192 since 2 % 4 != 0. Chroma is 2 * 2048 * 1 = 4096, also
  // rounded to 8192, for a total of 16384.
  unsigned tiles_per_row = (((w - 1) >> 6) + 2) & ~1u;
  unsigned luma_tiles = tiles_per_row * (((h - 1) >> 5) + 1);
  unsigned luma = luma_tiles * kTileBytes;
  if (luma_tiles % 4 != 0) luma = RoundUp(luma, kPlaneAlign);
  unsigned half = static_cast<unsigned>(height / 2);
  unsigned chroma = tiles_per_row * kTileBytes * (((half - 1) >> 5) + 1);
  // Chroma is always a multiple of 4096 because tiles per row is even, so bit 0x1000 set means it
  // is not a multiple of 8192.
  if (chroma & 0x1000u) chroma = RoundUp(chroma, kPlaneAlign);
  return static_cast<int>(luma + chroma);
}

int getHardwareBaseVersion() {
  int fd = open(kBuildIdPath, O_RDONLY);
  if (fd < 0) return 0;
  char id[4];
  ssize_t got = read(fd, id, sizeof(id));
  close(fd);
  if (got < static_cast<ssize_t>(sizeof(id))) return 0;
  // Only characters 0, 2 and 3 are compared; character 1 is never read. Any other id gives 1.
  if (id[0] == '7' && id[2] == '3') return id[3] == '0' ? 2 : 1;
  if (id[0] == '8' && id[2] == '5') return id[3] == '5' ? 3 : 1;
  if (id[0] == '8' && id[2] == '6') return id[3] == '0' ? 4 : 1;
  return 1;
}
