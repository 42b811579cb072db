#ifndef HALYARD_TESTS_LOCALMODULE_H
#define HALYARD_TESTS_LOCALMODULE_H

// The module as the cycle tests start it: against the local update server
// (127.0.0.1 port 80), application version 1.0 build 7, and what its store
// says about one name.

#include <string>

#include "LocalInfo.h"
#include "StoreBytes.h"
#include "UpdateModule.h"

inline bool StartLocalModule(const std::string& work) {
  LocalInfo* info = new LocalInfo;  // the module takes it over
  info->appVersionName = "1.0";
  info->appVersionBuild = 7;
  info->updaterVersion = 3;
  info->serverHost = "127.0.0.1";
  info->serverPort = 80;
  info->hostHeader = "127.0.0.1";
  return UpdateModuleInit(0, work.c_str(), info) == 0;
}

// True when the store in `work` holds `name` with a swap pending.
inline bool StorePending(const std::string& work, const std::string& name) {
  storebytes::Store st;
  if (!storebytes::Decode(storebytes::ReadFile(work + "/fileDesc.dat"), &st)) return false;
  for (const auto& r : st.records) {
    if (r.name == name && r.pending == 1) return true;
  }
  return false;
}

#endif
