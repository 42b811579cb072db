#include "HardwareProbe.h"

#include <gtest/gtest.h>

#include "HandsetSandbox.h"

namespace {

TEST(HardwareProbeTest, TiledFrameSizes) {
  // 20 columns x 23 rows: 460 tiles, no luma rounding; chroma 12 rows.
  EXPECT_EQ(1433600, TiledFrameSize(1280, 720));
  // 320x240: 6 columns x 8 rows = 48 tiles (luma 98304); chroma 6*2048*4 = 49152.
  EXPECT_EQ(98304 + 49152, TiledFrameSize(320, 240));
  // 176x144: 4 columns x 5 rows = 20 tiles (40960, a multiple of 4, kept);
  // chroma 4*2048*3 = 24576 (bit 12 clear).
  EXPECT_EQ(40960 + 24576, TiledFrameSize(176, 144));
  // 64x32: 2 tiles (4096, not a multiple of 4: 8192); chroma 2*2048*1 = 4096,
  // bit 12 set: 8192.
  EXPECT_EQ(8192 + 8192, TiledFrameSize(64, 32));
}

TEST(HardwareProbeTest, BuildIdFamilies) {
  HandsetSandbox box;
  box.EnterInProcess();
  const char* path = "/sys/devices/system/soc/soc0/build_id";
  EXPECT_EQ(0, getHardwareBaseVersion());  // no file
  struct {
    const char* id;
    int family;
  } cases[] = {{"8x60AAAA", 4}, {"8x55", 3}, {"7x30\n", 2}, {"9x15", 1},
               {"8x61", 1},     {"7x31", 1}, {"8x56", 1},   {"8x9", 0}};
  for (const auto& c : cases) {
    box.WriteFile(path, c.id);
    EXPECT_EQ(c.family, getHardwareBaseVersion()) << c.id;
  }
}

}  // namespace
