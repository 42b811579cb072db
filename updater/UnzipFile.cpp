// Unpacking the first entry of a downloaded zip archive through minizip.

#include <minizip/unzip.h>
#include <stdio.h>
#include <sys/stat.h>

#include <vector>

#include "CheckFile.h"
#include "UpdaterCodes.h"
#include "net/HalyardLog.h"

namespace {
// The entry is copied in pieces, so its stated size never decides how much
// memory is taken, and a close of the module is noticed between pieces
// (inflating and writing one piece takes well under a millisecond).
const unsigned kPieceSize = 64 * 1024;

// Compression ratios are only judged for entries bigger than this: small
// files of repeated bytes compress far better than any library does.
const unsigned long kRatioFloor = 1024 * 1024;

// Bytes the archive can really hold for the entry: its stated compressed
// size, but never more than the archive file itself.
unsigned long CompressedBound(const char* archive, const unz_file_info& entry) {
  struct stat st;
  if (stat(archive, &st) == 0 && static_cast<unsigned long>(st.st_size) < entry.compressed_size) {
    return static_cast<unsigned long>(st.st_size);
  }
  return entry.compressed_size;
}

// An entry too large for a library, or compressed as no library compresses
// (a zip bomb), is refused before any byte of it is unpacked.
bool EntryIsAcceptable(const char* archive, const unz_file_info& entry) {
  unsigned long size = entry.uncompressed_size;
  if (size > CheckFile::kMaxUnzippedSize) {
    HalyardLog("zip entry of %lu bytes refused, limit %lu", size,
               static_cast<unsigned long>(CheckFile::kMaxUnzippedSize));
    return false;
  }
  unsigned long packed = CompressedBound(archive, entry);
  if (size > kRatioFloor && size / CheckFile::kMaxCompressionRatio > packed) {
    HalyardLog("zip entry of %lu bytes packed into %lu refused", size, packed);
    return false;
  }
  return true;
}
}  // namespace

// 28672 not an archive, 28673 no first entry, 28675 entry information
// unreadable or refused (too large, too compressed), 28674 entry cannot be
// opened, 28676 entry data missing, corrupt, of another size than stated,
// or unpacking stopped, 28677 output cannot be written.
int CheckFile::UnzipFile(const char* archive, const char* output, const std::atomic<bool>* stop,
                         MD5_CTX* digest) {
  if (archive == nullptr || output == nullptr) return NET_ERR_ARGUMENT;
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
          UNZ_OK ||
      !EntryIsAcceptable(archive, entry)) {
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
    if (stop != nullptr && stop->load()) {
      HalyardLog("unzip stopped after %lu bytes", total);
      ret = kUnzipReadEntry;
      break;
    }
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
    if (digest != nullptr) {
      digest->MD5Update(reinterpret_cast<const unsigned char*>(piece.data()),
                        static_cast<unsigned>(n));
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
