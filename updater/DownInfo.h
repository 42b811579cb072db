#ifndef HALYARD_DOWNINFO_H
#define HALYARD_DOWNINFO_H

// One request issued by the update flow: what kind of reply it waits for
// and, for a download, where the bytes go and how they are checked.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "MD5.h"
#include "OfferSignature.h"
#include "OfferVerify.h"
#include "net/NetworkListener.h"

enum TaskType {
  TASK_FILE_LIST = 0,
  TASK_FILE_CHECK = 1,
  TASK_FILE_DOWNLOAD = 2,
};

// Redirects followed for one request; the next one ends it like a failed
// download.
inline constexpr int kMaxRedirects = 5;

// Bytes a download gathers before it writes them to its "_new" file.
inline constexpr size_t kDownloadWriteBlock = 64 * 1024;

struct DownInfo {
  DownInfo() = default;
  DownInfo(const DownInfo&) = delete;
  DownInfo& operator=(const DownInfo&) = delete;
  ~DownInfo() {
    delete md5;
    delete payloadDigest;
  }

  PackageType packageType = PACKAGE_MESSAGE;
  TaskType taskType = TASK_FILE_LIST;
  int32_t fd = 0;          // open "_new" file of a download; 0 for messages
  std::string path;        // request path and query; the key replies carry
  int32_t written = 0;     // body bytes taken so far (written or in `unwritten`)
  // The last pieces taken, not yet written: pieces of a download are
  // written to the file in blocks of kDownloadWriteBlock bytes.
  std::string unwritten;
  uint32_t expectedSize = 0;  // from the reply header; 0 until known
  char digest[36] = {0};   // expected MD5, 32 hexadecimal digits
  std::string version;     // version being downloaded
  MD5_CTX* md5 = nullptr;  // only for downloads
  // The file a download is for ("c_so_name"): its bytes go to this name
  // followed by "_new", and it is recorded under this name, wherever the
  // download URL or its redirects point.
  std::string fileName;
  // A build with publisher keys: the offer's signature, checked over the
  // payload's digest (hashed with the MD5, piece by piece) before anything
  // else reads the downloaded bytes.
  bool signedOffer = false;
  OfferSignature signature;
  PayloadDigest* payloadDigest = nullptr;  // only for signed downloads
  int hops = 0;            // redirects followed to reach this request
  bool sizeKnown = false;  // the reply header gave the body size
  bool finished = false;   // the reply has been handled for good
};

#endif
