// Finishing a download: digest check, unpacking and recording the file as
// waiting to be swapped in.

#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CheckFile.h"
#include "FileDigest.h"
#include "LoadConfig.h"
#include "LocalInfo.h"
#include "OfferVerify.h"
#include "UpdaterCodes.h"
#include "net/HalyardLog.h"

int CheckFile::SetFileDownlandOver(DownInfo* info) {
  store_->CloseFile(info->fd);
  info->fd = 0;
  info->finished = true;
  bool keep = false;
  int ret = FinishDownload(info, &keep);
  // Only a download the store now records as pending keeps its file.
  if (!keep) DiscardDownloadFiles(info->fileName);
  return ret;
}

int CheckFile::FinishDownload(DownInfo* info, bool* keep) {
  int ret = CheckMD5Value(info);
  if (ret != 0) return ret;
  // Before the archive is opened or the store hears of it.
  if (OffersMustBeSigned()) {
    ret = VerifyDownloadSignature(info);
    if (ret != 0) return ret;
  }

  // The bytes were written and checked for the file the check reply named;
  // the URL they came from (after any redirect) says nothing about that.
  const std::string& name = info->fileName;
  if (!IsSafeFileName(name)) {
    HalyardLog("refuse file name %s", name.c_str());
    return kUpdUnsafeFileName;
  }
  HalyardLog("file update success:%s", name.c_str());

  std::string newPath = std::string(workDir_) + name + "_new";
  std::string unzipPath = newPath + "_unzip";
  struct stat st;
  if (stat(newPath.c_str(), &st) != 0) {
    HalyardLog("file not exist %s", newPath.c_str());
    return kUpdFileMissing;
  }
  // The store describes the file that will be swapped in: for an archive,
  // the unpacked entry. A swap cut short by a crash is recognised by it.
  uint32_t size = info->expectedSize;
  std::string digest(info->digest, 32);
  MD5_CTX unpacked;
  ret = UnzipFile(newPath.c_str(), unzipPath.c_str(), &stopFlag_, &unpacked);
  HalyardLog("unzipfile,ret=%d", ret);
  if (ret == 0) {
    chmod(unzipPath.c_str(), 0755);
    if (stat(unzipPath.c_str(), &st) != 0 || rename(unzipPath.c_str(), newPath.c_str()) != 0) {
      unlink(unzipPath.c_str());
      return kUpdSwapFailed;
    }
    size = static_cast<uint32_t>(st.st_size);
    digest = FinishDigestText(&unpacked);
  } else if (stopFlag_) {
    // The module is closing: not a failure to report. The archive is not
    // recorded (and removed) and is fetched again by a later run.
    HalyardLog("unzip of %s stopped by close", newPath.c_str());
    return 0;
  } else if (ret != kUnzipNotArchive) {
    unlink(unzipPath.c_str());
    return ret;
  }
  ret = store_->SetFileInfo(name.c_str(), size, digest.c_str(), info->version.c_str(),
                            info->signedOffer ? info->signature.sequence : 0);
  if (ret != 0) return ret;
  // Recorded as pending (in memory at least): the file stays for the swap.
  *keep = true;
  return store_->UpdateConfigFile();
}

int CheckFile::VerifyDownloadSignature(DownInfo* info) {
  const char* name = info->fileName.c_str();
  const char* version = info->version.c_str();
  const unsigned long long sequence = info->signature.sequence;
  if (!info->signedOffer || info->payloadDigest == nullptr || localInfo_ == nullptr) {
    HalyardLog("download of %s %s has no signature to check, refused", name, version);
    return kUpdOfferNotSigned;
  }
  unsigned char digest[kPayloadDigestBytes];
  info->payloadDigest->Final(digest);
  std::string statement;
  if (!BuildOfferStatement(localInfo_->appVersionName, info->fileName, info->version,
                           info->signature.sequence, static_cast<uint32_t>(info->written), digest,
                           &statement) ||
      !VerifyOfferStatement(statement, info->signature)) {
    HalyardLog("signature of %s %s (sequence %llu) does not verify, refused", name, version,
               sequence);
    return kUpdOfferNotSigned;
  }
  // The store cannot have moved on during the download (one file at a
  // time), but the floor is what the promise rests on: checked again.
  uint64_t installed = 0;
  if (store_->GetFileSequence(name, &installed) != 0 || sequence <= installed) {
    HalyardLog("offer of %s %s has sequence %llu, not above %llu installed, refused", name,
               version, sequence, static_cast<unsigned long long>(installed));
    return kUpdOfferNotSigned;
  }
  HalyardLog("signature of %s %s verified, sequence %llu", name, version, sequence);
  return 0;
}

// Compares the digest of the bytes received with the announced one, both
// as upper-case hexadecimal.
int CheckFile::CheckMD5Value(DownInfo* info) {
  unsigned char digest[16];
  info->md5->MD5Final(digest);
  char hex[32];
  for (int i = 0; i < 16; ++i) {
    hex[2 * i] = GetHexValue(digest[i] >> 4);
    hex[2 * i + 1] = GetHexValue(digest[i] & 0x0f);
  }
  StringToUpper(info->digest, 32);
  if (memcmp(hex, info->digest, 32) != 0) {
    HalyardLog("md5 mismatch %.32s %.32s", hex, info->digest);
    return kUpdDigestMismatch;
  }
  return 0;
}

char CheckFile::GetHexValue(int nibble) {
  return static_cast<char>(nibble < 10 ? '0' + nibble : 'A' + (nibble - 10));
}

void CheckFile::StringToUpper(char* text, int length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] >= 'a' && text[i] <= 'z') text[i] = static_cast<char>(text[i] - 'a' + 'A');
  }
}
