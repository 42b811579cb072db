// Issuing requests: the file list, per-file checks and downloads, each a
// DownInfo registered before its task exists so its reply always finds it.

#include <stdio.h>
#include <string.h>

#include "CheckFile.h"
#include "LocalInfo.h"
#include "UpdaterCodes.h"
#include "net/AutoLock.h"
#include "net/DNSManager.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/PackageDispatch.h"

namespace {
typedef AutoLock<CriticalSectionLock> Guard;

bool HasControlCharacter(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    if (*p < 0x20 || *p == 0x7f) return true;
  }
  return false;
}

// What a server may put in a URL the module requests: no control
// characters and no spaces, which would split or bend the request line.
bool IsRequestableUrl(const char* url) {
  if (HasControlCharacter(url)) return false;
  return strchr(url, ' ') == nullptr;
}
}  // namespace

int CheckFile::RequestUpdateFileName() {
  const LocalInfo* li = localInfo_;
  if (li == nullptr) return NET_ERR_ARGUMENT;
  char query[g_MaxRecvPackageSize];
  int n = snprintf(query, sizeof(query),
                   "/?os=%d&os_version=%d&platform=%d&app_version_name=%s&app_version_code=%d"
                   "&app_version_build=%d&app_platform=%d&device_type=%s&device_id=%s"
                   "&market_id=%s&updater_version=%d&cgi_version=%d",
                   li->os, li->osVersion, li->platform, li->appVersionName.c_str(),
                   li->appVersionCode, li->appVersionBuild, li->appPlatform,
                   li->deviceType.c_str(), li->deviceId.c_str(), li->marketId.c_str(),
                   li->updaterVersion, li->cgiVersion);
  if (n < 0 || n >= static_cast<int>(sizeof(query))) return NET_ERR_ARGUMENT;
  char address[g_MaxAddressSize] = {0};
  int ret = DNSManager::SearchIPFromDNS(li->serverHost.c_str(), address);
  if (ret != 0) return ret;
  HalyardLog("start request file list");
  return InsertDownTaskInfo(PACKAGE_MESSAGE, TASK_FILE_LIST, query, n, address, li->serverPort,
                            li->hostHeader.c_str(), nullptr, nullptr, 0, 0);
}

int CheckFile::RequestFileUpdateConfig(FileInfoDesc* file) {
  char request[g_MaxRecvPackageSize];
  char address[g_MaxAddressSize];
  char host[256];
  int n;
  {
    Guard guard(&listLock_);
    n = snprintf(request, sizeof(request), "%s&app_version_name=%s&so_name=%s&so_ver=%s",
                 checkServerPath_, fileList_.appVersion.c_str(), file->name.c_str(),
                 file->version.c_str());
    memcpy(host, checkServerHost_, sizeof(host));
    HalyardLog("requesName:%s", checkServerPath_);
  }
  if (n < 0 || n >= static_cast<int>(sizeof(request))) return NET_ERR_ARGUMENT;
  // Looked up for every check, not once per list: an answer that expired
  // or failed to connect is replaced by a fresh one.
  int ret = DNSManager::SearchIPFromDNS(host, address);
  if (ret != 0) return ret;
  return InsertDownTaskInfo(PACKAGE_MESSAGE, TASK_FILE_CHECK, request, n, address,
                            g_HttpDefaultPort, host, nullptr, nullptr, 0, 0);
}

int CheckFile::InsertDownTaskInfo(PackageType packageType, TaskType taskType, const char* path,
                                  long pathLength, const char* address, unsigned port,
                                  const char* host, const char* digest, const char* version,
                                  int fd, int expectedSize, const char* fileName, int hops,
                                  const OfferSignature* signature) {
  if (path == nullptr || pathLength <= 0) return NET_ERR_ARGUMENT;
  DownInfo* info = new DownInfo;
  info->packageType = packageType;
  info->taskType = taskType;
  info->path.assign(path, static_cast<size_t>(pathLength));
  info->fd = fd;
  info->expectedSize = static_cast<uint32_t>(expectedSize);
  if (fd != 0) info->md5 = new MD5_CTX;
  if (digest != nullptr) memcpy(info->digest, digest, strnlen(digest, 32));
  if (version != nullptr) info->version = version;
  if (fileName != nullptr) info->fileName = fileName;
  info->hops = hops;
  if (signature != nullptr && fd != 0) {
    info->signedOffer = true;
    info->signature = *signature;
    info->payloadDigest = new PayloadDigest;
  }
  return CreateHTTPDownTask(info, address, port, host);
}

// Takes ownership of `info`. It is listed before the task is created: the
// reply may be handled on the network thread before CreateDownlandTask
// returns here.
int CheckFile::CreateHTTPDownTask(DownInfo* info, const char* address, unsigned port,
                                  const char* host) {
  // A CR or LF (or any control character) in the path or host would end the
  // request line early and start request lines of its own.
  if (HasControlCharacter(info->path.c_str()) || (host != nullptr && HasControlCharacter(host))) {
    HalyardLog("refuse request with a control character: %s", info->path.c_str());
    info->fd = 0;  // the caller still owns the file
    delete info;
    return NET_ERR_ARGUMENT;
  }
  char request[g_MaxRecvPackageSize];
  int n = snprintf(request, sizeof(request), "GET %s HTTP/1.1\r\nHost: %s\r\nAccept: */*\r\n\r\n",
                   info->path.c_str(), host != nullptr ? host : "");
  if (n < 0 || n >= static_cast<int>(sizeof(request))) {
    delete info;
    return NET_ERR_ARGUMENT;
  }
  HalyardLog("update file %s, server address:%s, %d", request, address, port);
  {
    Guard guard(&listLock_);
    downList_.push_back(info);
  }
  int ret = dispatcher_ == nullptr
                ? NET_ERR_NO_MEMORY
                : dispatcher_->CreateDownlandTask(info->packageType, address,
                                                  static_cast<unsigned short>(port),
                                                  info->path.c_str(), request, n, this);
  if (ret != 0) {
    Guard guard(&listLock_);
    for (size_t i = downList_.size(); i-- > 0;) {
      if (downList_[i] == info) {
        downList_.erase(downList_.begin() + static_cast<long>(i));
        break;
      }
    }
    info->fd = 0;  // the caller still owns the file
    delete info;
  }
  return ret;
}

// The first request with this key. Settled requests are forgotten at once,
// so a request repeated within one run never meets an earlier one.
int CheckFile::GetFileTask(DownInfo** out, PackageType type, const char* key, int keyLength) {
  Guard guard(&listLock_);
  if (key == nullptr || keyLength < 0) return kUpdNoRequestForKey;
  for (DownInfo* d : downList_) {
    if (d->packageType == type && d->path.size() == static_cast<size_t>(keyLength) &&
        memcmp(d->path.data(), key, static_cast<size_t>(keyLength)) == 0) {
      *out = d;
      return 0;
    }
  }
  return kUpdNoRequestForKey;
}

int CheckFile::GetServerInfo(const char* url, char* path, char* host, char* address) {
  if (url == nullptr) return kUpdUrlWithoutSlash;
  if (!IsRequestableUrl(url)) {
    HalyardLog("refuse url with a space or control character");
    return NET_ERR_ARGUMENT;
  }
  const char* p = url;
  if (strncmp(p, "http://", 7) == 0) p += 7;
  const char* slash = strchr(p, '/');
  if (slash == nullptr) return kUpdUrlWithoutSlash;
  size_t hostLength = static_cast<size_t>(slash - p);
  if (hostLength >= 256 || strlen(slash) >= 256) return NET_ERR_ARGUMENT;
  memcpy(host, p, hostLength);
  host[hostLength] = '\0';
  snprintf(path, 256, "%s", slash);
  return DNSManager::SearchIPFromDNS(host, address);
}

bool CheckFile::IsSafeFileName(const std::string& name) {
  return !name.empty() && name.size() <= 255 && name.find('/') == std::string::npos &&
         name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}
