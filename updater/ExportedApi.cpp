// The plain exported functions: the same four operations as the JNI
// methods for native callers, with NUL-terminated UTF-8 strings.

#include <stdlib.h>
#include <string.h>

#include "HalyardApi.h"
#include "LocalInfo.h"
#include "UpdateModule.h"
#include "UpdaterCodes.h"
#include "net/Globals.h"

#define HALYARD_EXPORT extern "C" __attribute__((visibility("default")))

HALYARD_EXPORT int InitUpdateModule(int reserved, const char* workDir, const char* appVersionName,
                                    int appVersionBuild, int appVersionCode,
                                    const char* deviceType, const char* deviceId,
                                    const char* marketId, int cgiVersion, int os, int osVersion,
                                    int platform, int appPlatform, const char* serverHost,
                                    int serverPort, const char* hostHeader) {
  if (workDir == nullptr || appVersionName == nullptr || deviceType == nullptr ||
      deviceId == nullptr || marketId == nullptr || serverHost == nullptr ||
      hostHeader == nullptr) {
    return NET_ERR_ARGUMENT;
  }
  LocalInfo* info = new LocalInfo;
  info->kind = 1;
  info->os = os;
  info->osVersion = osVersion;
  info->platform = platform;
  info->appVersionName = appVersionName;
  info->appVersionCode = appVersionCode;
  info->appVersionBuild = appVersionBuild;
  info->appPlatform = appPlatform;
  info->deviceId = deviceId;
  info->deviceType = deviceType;
  info->marketId = marketId;
  info->cgiVersion = cgiVersion;
  info->updaterVersion = g_UpdateModuleVersion;
  info->serverHost = serverHost;
  info->serverPort = static_cast<uint16_t>(serverPort & 0xffff);
  info->hostHeader = hostHeader;
  return UpdateModuleInit(reserved, workDir, info);
}

HALYARD_EXPORT int SetCurrentAPKFileVersion(const char* name, const char* version) {
  return UpdateModuleSetVersion(name, version);
}

// Returns a 256-byte buffer the caller frees with free(): the path to load,
// or empty for the application's own file. Null when the lookup failed.
HALYARD_EXPORT char* SearchLoadFileIsUpdate(char* name) {
  char* out = static_cast<char*>(calloc(1, 256));
  if (out == nullptr) return nullptr;
  if (UpdateModuleSearch(name, out) != 0) {
    free(out);
    return nullptr;
  }
  return out;
}

HALYARD_EXPORT int CloseUpdateModule() { return UpdateModuleClose(); }
