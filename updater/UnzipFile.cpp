// Unpacking the first entry of a downloaded zip archive through minizip.

#include <minizip/unzip.h>
#include <stdio.h>

#include <vector>

#include "CheckFile.h"
#include "UpdaterCodes.h"

namespace {
// The entry is copied in pieces, so its stated size never decides how much
// memory is taken.
const unsigned kPieceSize = 64 * 1024;
}  // namespace

// 28672 not an archive, 28673 no first entry, 28675 entry information,
// 28674 entry cannot be opened, 28676 entry data missing, corrupt or of
// another size than stated, 28677 output cannot be written.
int CheckFile::UnzipFile(const char* archive, const char* output) {
  if (archive == nullptr || output == nullptr) return kUpdBadArgument;
  unzFile zip = unzOpen(archive);
  if (zip == nullptr) return kUnzipNotArchive;
  int ret = 0;
  if (unzGoToFirstFile(zip) != UNZ_OK) {
    unzClose(zip);
    return kUnzipNoFirstEntry;
  }
  unz_file_info entry;
  char entryName[256];
  if (unzGetCurrentFileInfo(zip, &entry, entryName, sizeof(entryName), nullptr, 0, nullptr, 0) !=
      UNZ_OK) {
    unzClose(zip);
    return kUnzipEntryInfo;
  }
  if (unzOpenCurrentFile(zip) != UNZ_OK) {
    unzClose(zip);
    return kUnzipOpenEntry;
  }
  FILE* out = fopen(output, "wb");
  if (out == nullptr) {
    unzCloseCurrentFile(zip);
    unzClose(zip);
    return kUnzipOpenOutput;
  }
  std::vector<char> piece(kPieceSize);
  unsigned long total = 0;
  for (;;) {
    int n = unzReadCurrentFile(zip, piece.data(), kPieceSize);
    if (n < 0) {
      ret = kUnzipReadEntry;
      break;
    }
    if (n == 0) break;
    total += static_cast<unsigned long>(n);
    if (total > entry.uncompressed_size) {
      ret = kUnzipReadEntry;
      break;
    }
    if (fwrite(piece.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
      ret = kUnzipOpenOutput;
      break;
    }
  }
  if (ret == 0 && total != entry.uncompressed_size) ret = kUnzipReadEntry;
  // The entry's CRC is checked when it is closed after a full read.
  if (unzCloseCurrentFile(zip) != UNZ_OK && ret == 0) ret = kUnzipReadEntry;
  unzClose(zip);
  if (fclose(out) != 0 && ret == 0) ret = kUnzipOpenOutput;
  if (ret != 0) remove(output);
  return ret;
}
