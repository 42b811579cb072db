#ifndef HALYARD_LOCALCONFIGDESC_H
#define HALYARD_LOCALCONFIGDESC_H

// In-memory form of the local store "fileDesc.dat": a header that binds the
// store to one build of the application and one record per reported file.

#include <stdint.h>

#include <string>
#include <vector>

struct LocalInfoRecord {
  std::string name;     // file name inside the working directory
  uint32_t size = 0;    // size of the last downloaded version
  std::string digest;   // its 32 hexadecimal digits; empty when none
  std::string version;  // version in use, or the downloaded one once recorded
  int32_t pending = 0;    // a verified download waits under name + "_new"
  int32_t installed = 0;  // the download has been swapped in under the name
  std::vector<std::string> badVersions;  // not to be downloaded again
  // Sequence of the last signed offer recorded for the file (a build with
  // publisher keys); an offer must be above it. 0: none.
  uint64_t sequence = 0;
};

struct LocalConfigDesc {
  LocalConfigDesc() = default;
  LocalConfigDesc(const LocalConfigDesc&) = delete;
  LocalConfigDesc& operator=(const LocalConfigDesc&) = delete;
  ~LocalConfigDesc() { ClearRecords(); }

  void ClearRecords() {
    for (LocalInfoRecord* r : records) delete r;
    records.clear();
  }

  bool loaded = false;
  uint32_t updaterVersion = 0;
  char appVersionName[128] = {0};  // NUL-padded, at most 127 characters
  uint32_t appVersionBuild = 0;
  uint32_t recordCount = 0;
  char directory[256] = {0};  // working directory with its trailing "/"
  std::vector<LocalInfoRecord*> records;
};

#endif
