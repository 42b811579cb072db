#ifndef HALYARD_UPDATERCODES_H
#define HALYARD_UPDATERCODES_H

// Result codes of the update flow, the store and the entry points. 0 is
// success; the network engine has its own codes (4096 and up, 12288,
// 24576 and up) that pass through these layers unchanged.

enum UpdaterCode {
  kUpdOk = 0,
  kUpdBadArgument = 2,
  kUpdNoMemory = 3,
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

  kUnzipNotArchive = 28672,
  kUnzipNoFirstEntry = 28673,
  kUnzipOpenEntry = 28674,
  kUnzipEntryInfo = 28675,
  kUnzipReadEntry = 28676,
  kUnzipOpenOutput = 28677,
};

#endif
