// Replies to the update flow's requests, on the network handler thread:
// the file list, the per-file check and the pieces of a download.

#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "CheckFile.h"
#include "JsonFormatParse.h"
#include "LoadConfig.h"
#include "OfferVerify.h"
#include "ReportInfo.h"
#include "UpdaterCodes.h"
#include "net/AutoLock.h"
#include "net/ChunkedBody.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"
#include "net/PackageDispatch.h"

namespace {
typedef AutoLock<CriticalSectionLock> Guard;

bool IsSuccessStatus(int status) { return status >= 200 && status <= 299; }

const char* FindInBody(const char* data, int length, const char* word) {
  size_t n = strlen(word);
  if (data == nullptr || length < static_cast<int>(n)) return nullptr;
  for (int i = 0; i + static_cast<int>(n) <= length; ++i) {
    if (memcmp(data + i, word, n) == 0) return data + i;
  }
  return nullptr;
}
}  // namespace

// Each callback ends by forgetting the requests that are settled, so the
// one request a reply key names is always the first with that key.
int CheckFile::RealData(PackageType type, const char* key, int keyLength, int status,
                        const char* data, int length) {
  Guard guard(&listLock_);
  int ret = RouteReply(type, key, keyLength, status, data, length);
  ForgetSettledRequests();
  return ret;
}

int CheckFile::RouteReply(PackageType type, const char* key, int keyLength, int status,
                          const char* data, int length) {
  DownInfo* info = nullptr;
  int ret = GetFileTask(&info, type, key, keyLength);
  if (ret != 0) return ret;
  if (info->finished) return 0;  // given up already
  NoteActivity();
  if (type == PACKAGE_MESSAGE) {
    HalyardLog("recv %.*s:", data != nullptr ? length : 0, data != nullptr ? data : "");
    info->finished = true;
    if (!IsSuccessStatus(status)) {
      if (info->taskType == TASK_FILE_LIST) SettleFileList(false);
      StartNextFileUpdate();
      return status;
    }
    return HandleMsgInfo(info, data, length);
  }
  if (type == PACKAGE_FILE) {
    if (IsSuccessStatus(status)) return HandleWholeDownload(info, data, length);
    if (status != 0) {
      // The server refused the download: nothing more comes for it.
      AbandonDownload(info);
      StartNextFileUpdate();
      return status;
    }
    return HandleDataInfo(info, data, length);
  }
  return kUpdBadPackageType;
}

int CheckFile::SetFileSize(const char* key, int size) {
  Guard guard(&listLock_);
  DownInfo* info = nullptr;
  int ret = GetFileTask(&info, PACKAGE_FILE, key, key != nullptr ? static_cast<int>(strlen(key)) : 0);
  if (ret != 0) return ret;
  if (info->finished) return 0;
  NoteActivity();
  info->expectedSize = static_cast<uint32_t>(size);
  info->sizeKnown = true;
  return 0;
}

int CheckFile::RedirectRequest(const char* key, unsigned keyLength, PackageType type,
                               const char* location, unsigned port) {
  Guard guard(&listLock_);
  int ret = FollowRedirect(key, keyLength, type, location, port);
  ForgetSettledRequests();
  return ret;
}

int CheckFile::FollowRedirect(const char* key, unsigned keyLength, PackageType type,
                              const char* location, unsigned port) {
  DownInfo* old = nullptr;
  int ret = GetFileTask(&old, type, key, static_cast<int>(keyLength));
  if (ret != 0) return ret;
  if (old->finished) return 0;
  NoteActivity();
  old->finished = true;
  char path[256] = {0};
  char host[256] = {0};
  char address[g_MaxAddressSize] = {0};
  if (old->hops >= kMaxRedirects) {
    // A loop (or a chain too long to be honest) ends like a failed download.
    HalyardLog("request %s redirected more than %d times, given up", old->path.c_str(),
               kMaxRedirects);
    ret = kUpdTooManyRedirects;
  } else {
    ret = GetServerInfo(location, path, host, address);
  }
  if (ret == 0) {
    // The new request keeps the port of the first one.
    ret = InsertDownTaskInfo(old->packageType, old->taskType, path,
                             static_cast<long>(strlen(path)), address, port, host,
                             old->digest, old->version.c_str(), old->fd,
                             static_cast<int>(old->expectedSize), old->fileName.c_str(),
                             old->hops + 1, old->signedOffer ? &old->signature : nullptr);
  }
  if (ret != 0) {
    AbandonDownload(old);
    if (old->taskType == TASK_FILE_LIST) SettleFileList(false);
    StartNextFileUpdate();
    // The engine does not report what a redirect answers.
    if (report_ != nullptr) report_->ReportError(ret);
    return ret;
  }
  old->fd = 0;  // the download file now belongs to the new request
  return 0;
}

int CheckFile::TaskClosed(PackageType type, const char* key, int keyLength) {
  Guard guard(&listLock_);
  int ret = CloseRequest(type, key, keyLength);
  ForgetSettledRequests();
  return ret;
}

int CheckFile::CloseRequest(PackageType type, const char* key, int keyLength) {
  DownInfo* info = nullptr;
  if (GetFileTask(&info, type, key, keyLength) != 0 || info->finished) return 0;
  NoteActivity();
  if (info->taskType == TASK_FILE_LIST) {
    info->finished = true;
    HalyardLog("file list request closed without a reply");
    SettleFileList(false);
    return NET_ERR_RECV;
  }
  // Nothing more can arrive for this file: the file in use stays, the
  // partial "_new" file is never recorded, and the queue moves on.
  HalyardLog("request %s closed before its reply, file given up", info->path.c_str());
  AbandonDownload(info);
  StartNextFileUpdate();
  return NET_ERR_RECV;
}

void CheckFile::AbandonDownload(DownInfo* info) {
  // A request that owns an open "_new" file leaves nothing behind: the
  // partial file could otherwise be taken for a download later.
  if (info->fd > 0 && store_ != nullptr) {
    store_->CloseFile(info->fd);
    DiscardDownloadFiles(info->fileName);
  }
  info->fd = 0;
  info->finished = true;
  std::string().swap(info->unwritten);
}

void CheckFile::DiscardDownloadFiles(const std::string& name) {
  if (name.empty()) return;
  std::string fresh = std::string(workDir_) + name + "_new";
  if (unlink(fresh.c_str()) == 0) HalyardLog("removed %s", fresh.c_str());
  unlink((fresh + "_unzip").c_str());
}

// The file list's request is over. Without a usable list no file is a
// candidate: the names reported go through the queue without a check.
void CheckFile::SettleFileList(bool usable) {
  if (!usable) {
    HalyardLog("no file list, files are not checked");
    fileList_.Clear();
    memset(checkServerAddress_, 0, sizeof(checkServerAddress_));
    memset(checkServerPath_, 0, sizeof(checkServerPath_));
    memset(checkServerHost_, 0, sizeof(checkServerHost_));
  }
  fileListEvent_.SetEvent();
}

int CheckFile::HandleMsgInfo(DownInfo* info, const char* data, int length) {
  if (info->taskType == TASK_FILE_LIST) {
    // A reply without "content-length:" comes with its chunk framing (JSON
    // text never parses as framing).
    std::string content;
    if (WalkChunkedBody(data, length, &content) == kChunkedComplete) {
      data = content.data();
      length = static_cast<int>(content.size());
    }
    fileList_.Clear();
    int ret = JsonFormatParse::ParseJsonInfo(&fileList_, data, length);
    if (ret != 0) {
      HalyardLog("error :%d", ret);
      SettleFileList(false);
      return ret;
    }
    memset(checkServerAddress_, 0, sizeof(checkServerAddress_));
    memset(checkServerPath_, 0, sizeof(checkServerPath_));
    memset(checkServerHost_, 0, sizeof(checkServerHost_));
    ret = GetServerInfo(fileList_.fileUrl.c_str(), checkServerPath_, checkServerHost_,
                        checkServerAddress_);
    if (ret != 0) {
      SettleFileList(false);
      return ret;
    }
    HalyardLog("set file list event");
    SettleFileList(true);
    return 0;
  }
  if (info->taskType == TASK_FILE_CHECK) {
    // A reply that cannot be used ends this file's check; the next name
    // goes on.
    const char* tag = FindInBody(data, length, g_jsonTag);
    if (tag == nullptr) {
      StartNextFileUpdate();
      return kUpdNotJson;
    }
    const char* json = tag + strlen(g_jsonTag) + 1;
    int rest = length - static_cast<int>(json - data);
    UpdateFileInfo reply;
    int ret = JsonFormatParse::ParseJsonInfo(&reply, json, rest);
    if (ret != 0) {
      StartNextFileUpdate();
      return ret;
    }
    return StartFileCheckRequest(info, &reply);
  }
  return kUpdBadTaskType;
}

int CheckFile::StartFileCheckRequest(DownInfo* info, UpdateFileInfo* reply) {
  char name[256] = {0};
  int ret = GetErrorReuqestFileName(info, reply, name);
  if (ret == 0) ret = CheckIsUpdateErrorVerion(name, reply);
  if (ret != 0) {
    StartNextFileUpdate();
    return ret;
  }
  if (reply->ret == -1) {
    StartNextFileUpdate();
    return 0;
  }
  ret = SetUpdateFileReady(reply);
  if (ret != 0) StartNextFileUpdate();
  return ret;
}

// The file the reply is about: "c_so_name" when "ret" is 0, otherwise the
// "so_name=" value of the request.
int CheckFile::GetErrorReuqestFileName(DownInfo* info, UpdateFileInfo* reply, char* name) {
  if (reply->ret == 0) {
    if (!IsSafeFileName(reply->soName)) {
      HalyardLog("refuse file name %s", reply->soName.c_str());
      return kUpdUnsafeFileName;
    }
    snprintf(name, 256, "%s", reply->soName.c_str());
    return 0;
  }
  size_t start = info->path.find("so_name=");
  if (start == std::string::npos) return kUpdNoSoName;
  start += strlen("so_name=");
  size_t end = info->path.find('&', start);
  if (end == std::string::npos || end - start > 255) return kUpdNoSoName;
  memcpy(name, info->path.data() + start, end - start);
  name[end - start] = '\0';
  return 0;
}

int CheckFile::CheckIsUpdateErrorVerion(const char* name, UpdateFileInfo* reply) {
  std::vector<std::string> bad;
  int ret = store_->GetFileErrorVersion(name, &bad);
  if (ret != 0) return ret;
  for (const std::string& v : bad) {
    if (v == reply->soUpdateVer) return kUpdBadVersionOffered;
  }
  return 0;
}

int CheckFile::SetUpdateFileReady(UpdateFileInfo* reply) {
  if (!IsSafeFileName(reply->soName)) {
    HalyardLog("refuse file name %s", reply->soName.c_str());
    return kUpdUnsafeFileName;
  }
  char path[256] = {0};
  char host[256] = {0};
  char address[g_MaxAddressSize] = {0};
  int ret = GetServerInfo(reply->soUrl.c_str(), path, host, address);
  if (ret != 0) return ret;
  std::string target = std::string(workDir_) + reply->soName;
  if (target.size() + strlen("_new_unzip") >= 256) return kUpdUnsafeFileName;
  // Only files the application reported get a download file.
  LocalInfoRecord* record = nullptr;
  if (store_->SearchFileObj(reply->soName.c_str(), &record) != 0) {
    HalyardLog("refuse download of %s: not a file of the application", reply->soName.c_str());
    return kUpdNameNotRecorded;
  }
  // With publisher keys, nothing is downloaded for an offer that is not
  // signed or not newer than the one installed.
  OfferSignature signature;
  const bool signedOffer = OffersMustBeSigned();
  if (signedOffer) {
    ret = CheckOfferSignature(reply, &signature);
    if (ret != 0) return ret;
  }
  return DownNewFileInfo(target.c_str(), reply, address, path, host,
                         signedOffer ? &signature : nullptr);
}

int CheckFile::CheckOfferSignature(const UpdateFileInfo* reply, OfferSignature* out) {
  const char* name = reply->soName.c_str();
  const char* version = reply->soUpdateVer.c_str();
  if (!reply->hasSig) {
    HalyardLog("offer of %s %s carries no signature, refused", name, version);
    return kUpdOfferNotSigned;
  }
  if (!ParseSignatureMember(reply->soSig.data(), reply->soSig.size(), out)) {
    HalyardLog("offer of %s %s has a malformed signature, refused", name, version);
    return kUpdOfferNotSigned;
  }
  uint64_t installed = 0;
  int ret = store_->GetFileSequence(name, &installed);
  if (ret != 0) return ret;
  if (out->sequence <= installed) {
    HalyardLog("offer of %s %s has sequence %llu, not above %llu installed, refused", name,
               version, static_cast<unsigned long long>(out->sequence),
               static_cast<unsigned long long>(installed));
    return kUpdOfferNotSigned;
  }
  return 0;
}

int CheckFile::DownNewFileInfo(const char* target, UpdateFileInfo* reply, const char* address,
                               const char* path, const char* host,
                               const OfferSignature* signature) {
  int fd = 0;
  int ret = store_->CreateFile(target, &fd);
  if (ret != 0) return ret;
  char digest[33] = {0};
  memcpy(digest, reply->soMd5, 32);
  ret = InsertDownTaskInfo(PACKAGE_FILE, TASK_FILE_DOWNLOAD, path,
                           static_cast<long>(strlen(path)), address, g_HttpDefaultPort, host,
                           digest, reply->soUpdateVer.c_str(), fd, 0, reply->soName.c_str(), 0,
                           signature);
  if (ret != 0) {
    store_->CloseFile(fd);
    DiscardDownloadFiles(reply->soName);
  }
  return ret;
}

// A download handed over whole, body and framing at once. The engine hands
// file replies over piece by piece only (it refuses one that has neither a
// length nor chunked coding), so such a body has no framing to trust: the
// file is given up with 22.
int CheckFile::HandleWholeDownload(DownInfo* info, const char* data, int length) {
  (void)data;
  if (info->finished || info->fd <= 0) return 0;
  HalyardLog("download %s of %d bytes without framing, given up", info->path.c_str(), length);
  AbandonDownload(info);
  StartNextFileUpdate();
  return kUpdBadChunkedBody;
}

int CheckFile::HandleDataInfo(DownInfo* info, const char* data, int length) {
  if (info->finished || info->fd <= 0) return 0;
  if (length > 0 && length > g_MaxFileReplySize - info->written) {
    // The engine stops replies at this size; a download is never longer.
    HalyardLog("download %s longer than %d bytes, given up", info->path.c_str(),
               g_MaxFileReplySize);
    AbandonDownload(info);
    if (dispatcher_ != nullptr) dispatcher_->CancelTask(this, info->path.c_str());
    StartNextFileUpdate();
    return NET_ERR_REPLY_TOO_LARGE;
  }
  if (length > 0) {
    // Pieces come a read (4 KiB at most) at a time; they are written in
    // blocks, one system call per block instead of one per piece.
    if (info->unwritten.capacity() < kDownloadWriteBlock) info->unwritten.reserve(kDownloadWriteBlock);
    info->unwritten.append(data, static_cast<size_t>(length));
    info->written += length;
    info->md5->MD5Update(reinterpret_cast<const unsigned char*>(data),
                         static_cast<unsigned>(length));
    if (info->payloadDigest != nullptr) {
      info->payloadDigest->Update(data, static_cast<size_t>(length));
    }
  }
  bool complete = info->sizeKnown && static_cast<uint32_t>(info->written) >= info->expectedSize;
  if (info->unwritten.size() >= kDownloadWriteBlock || (complete && !info->unwritten.empty())) {
    int ret = store_->WriteFile(info->fd, info->written - static_cast<int64_t>(info->unwritten.size()),
                                info->unwritten.data(), static_cast<int>(info->unwritten.size()));
    info->unwritten.clear();
    if (ret != 0) {
      // The rest of the reply is not wanted: its task ends here.
      AbandonDownload(info);
      if (dispatcher_ != nullptr) dispatcher_->CancelTask(this, info->path.c_str());
      StartNextFileUpdate();
      return ret;
    }
  }
  if (!complete) return 0;
  int ret = SetFileDownlandOver(info);
  StartNextFileUpdate();
  return ret;
}
