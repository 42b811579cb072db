#ifndef SUBBITMAP_FILEREAD_H
#define SUBBITMAP_FILEREAD_H

#include <stddef.h>

namespace subbitmap {

// Reads bytes [0, bytes) of the open file `fd` into `out` with positioned
// reads (the descriptor's offset is not used or moved). Returns false when
// the file ends before `bytes` (it was shortened while being read: *err is
// EINVAL, as for a file found too short before reading) or a read fails
// (*err is its errno). On failure `out` may hold the part read so far.
bool ReadFully(int fd, void* out, size_t bytes, int* err);

}  // namespace subbitmap

#endif
