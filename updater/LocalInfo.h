#ifndef HALYARD_LOCALINFO_H
#define HALYARD_LOCALINFO_H

// The application's and device's description, built by InitUpdateModule
// from its arguments. It fills the query of the file-list request, binds the
// local store to one application build and names the version in reports.

#include <stdint.h>

#include <string>

struct LocalInfo {
  int32_t kind = 1;
  int32_t os = 0;
  int32_t osVersion = 0;
  int32_t platform = 0;
  std::string appVersionName;
  int32_t appVersionCode = 0;
  int32_t appVersionBuild = 0;
  int32_t appPlatform = 0;
  std::string deviceId;
  std::string deviceType;
  std::string marketId;
  int32_t cgiVersion = 0;
  int32_t updaterVersion = 0;
  std::string serverHost;
  uint16_t serverPort = 0;
  std::string hostHeader;
};

#endif
