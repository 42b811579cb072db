#ifndef DECODER_HARDWAREPROBE_H
#define DECODER_HARDWAREPROBE_H

// Small facts about the handset's video hardware.

#include "FramaExport.h"

// Bytes of one frame in the 64x32-tiled YUV 4:2:0 layout (2048-byte tiles,
// each plane aligned to 8192 bytes).
FRAMA_EXPORT int TiledFrameSize(int width, int height);

// Chipset family from the first four characters of the SoC build id:
// 0 unreadable, 1 unknown, 2-4 known families.
FRAMA_EXPORT int getHardwareBaseVersion();

#endif
