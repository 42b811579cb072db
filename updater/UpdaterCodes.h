#ifndef HALYARD_UPDATERCODES_H
#define HALYARD_UPDATERCODES_H

// Result codes of the update flow, the store and the entry points. 0 is
// success (NET_OK). A missing argument (2) and a failed allocation (3) are the
// network engine's NET_ERR_ARGUMENT and NET_ERR_NO_MEMORY, used here too;
// the engine's other codes (4096 and up, 12288, 24576 and up) pass through
// these layers unchanged.

#include "net/NetErrors.h"

enum UpdaterCode {
  kUpdBadPackageType = 8,
  kUpdNoRequestForKey = 10,
  kUpdBadTaskType = 11,
  kUpdWriteFailed = 16,
  kUpdSeekFailed = 17,
  kUpdReadFailed = 18,
  kUpdCreateFailed = 20,
  kUpdUrlWithoutSlash = 21,
  // A download handed over whole, without framing to trust.
  kUpdBadChunkedBody = 22,
  kUpdNotJson = 23,
  kUpdJsonWalk = 24,
  kUpdNameNotRecorded = 28,
  kUpdBadTag = 29,
  kUpdPathWithoutSlash = 30,
  kUpdSwapFailed = 31,
  kUpdNoSoName = 32,
  kUpdDigestMismatch = 33,
  kUpdNotLoaded = 34,
  kUpdJavaString = 35,
  kUpdVersionDiffers = 37,
  kUpdFileMissing = 38,
  // A file name from the server that would leave the working directory
  // ("/" or ".." in it, or empty).
  kUpdUnsafeFileName = 39,
  kUpdBadVersionOffered = 40,
  kUpdUpdaterVersionDiffers = 41,
  kUpdAppVersionDiffers = 42,
  // A request redirected more than kMaxRedirects times (DownInfo.h).
  kUpdTooManyRedirects = 43,
  // A build with publisher keys: an offer without a valid signature from a
  // built-in key ("c_so_sig" missing or malformed, a statement for other
  // bytes, name, version or app version, an unknown key) or with a
  // sequence not above the one installed (a rollback or replay).
  kUpdOfferNotSigned = 44,

  kUnzipNotArchive = 28672,
  kUnzipNoFirstEntry = 28673,
  kUnzipOpenEntry = 28674,
  kUnzipEntryInfo = 28675,
  kUnzipReadEntry = 28676,
  kUnzipOpenOutput = 28677,
};

#endif
