// The store reader over arbitrary file contents. Whatever it accepts must
// encode again and read back to the same records.

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "LocalConfigDesc.h"
#include "StoreImage.h"

namespace {

// Gives both descriptors the same updater and application version before reading, so the two reads
// start from identical state.
void Prepare(LocalConfigDesc* desc) {
  desc->updaterVersion = 3;
  snprintf(desc->appVersionName, sizeof(desc->appVersionName), "%s", "1.0");
  desc->appVersionBuild = 7;
}

// Compares records pairwise by position, so order matters; a count mismatch returns before any
// record pointer is dereferenced.
bool SameRecords(const LocalConfigDesc& a, const LocalConfigDesc& b) {
  if (a.records.size() != b.records.size()) return false;
  for (size_t i = 0; i < a.records.size(); ++i) {
    const LocalInfoRecord& x = *a.records[i];
    const LocalInfoRecord& y = *b.records[i];
    if (x.name != y.name || x.size != y.size || x.digest != y.digest || x.version != y.version ||
        x.pending != y.pending || x.installed != y.installed || x.badVersions != y.badVersions) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The static initializer runs setenv only once per process, on the first input.
  static bool quiet = (setenv("PLATFORM_LOG_STDERR", "0", 1), true);
  (void)quiet;
  LocalConfigDesc desc;
  Prepare(&desc);
  // Rejected input is not a failure; only images the reader accepts are round-tripped.
  if (ReadStoreImage(data, size, &desc) != 0) return 0;
  std::string image;
  // Encoding an accepted image must succeed, and reading it back must succeed and give equal
  // records; otherwise abort makes the fuzzer report the input.
  if (EncodeStoreImage(desc, &image) != 0) abort();
  LocalConfigDesc again;
  Prepare(&again);
  if (ReadStoreImage(reinterpret_cast<const unsigned char*>(image.data()), image.size(), &again) != 0)
    abort();
  if (!SameRecords(desc, again)) abort();
  return 0;
}
