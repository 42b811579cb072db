#ifndef HALYARD_FILEDESC_H
#define HALYARD_FILEDESC_H

// Plain structures filled from the update server's replies, plus the file
// description the store hands to the update flow.

#include <stdint.h>

#include <string>
#include <vector>

// One entry of the file list, or one file's description from the store.
struct FileInfoDesc {
  std::string name;
  uint32_t size = 0;  // network byte order when it comes from the file list
  std::string version;
};

// The file-list reply. Owns its entries.
struct FileSearchSrvDesc {
  FileSearchSrvDesc() = default;
  FileSearchSrvDesc(const FileSearchSrvDesc&) = delete;
  FileSearchSrvDesc& operator=(const FileSearchSrvDesc&) = delete;
  ~FileSearchSrvDesc() { Clear(); }

  void Clear() {
    for (FileInfoDesc* e : entries) delete e;
    entries.clear();
    appVersion.clear();
    fileUrl.clear();
    fileNumber = 0;
  }

  std::string appVersion;
  std::string fileUrl;
  int32_t fileNumber = 0;  // network byte order
  std::vector<FileInfoDesc*> entries;
};

// The file-check reply.
struct UpdateFileInfo {
  std::string soName;
  std::string soUpdateVer;
  std::string soUrl;
  std::string msg;
  char soMd5[32] = {0};  // the 32 characters as sent, no terminator
  // "c_so_sig", the publisher's signature of the offer (OfferSignature.h);
  // read only when the member name is exactly that. Empty when absent.
  std::string soSig;
  bool hasSig = false;
  int32_t ret = 0;
};

#endif
