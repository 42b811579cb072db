#ifndef HALYARD_TESTS_UPDATESERVERPROCESS_H
#define HALYARD_TESTS_UPDATESERVERPROCESS_H

// Runs tools/updateserver/updateserver.py for one test and reads back what
// it saw: the requests (one JSON line each) and the statistics packets (one
// hex line each). The server binds ports 80 and 1863 on every loopback
// address, so the test must run in its own network namespace.

#include <sys/types.h>

#include <string>
#include <vector>

#include "WaitUntil.h"

struct SeenRequest {
  std::string path;
  std::string host;        // the Host header
  std::string localAddr;   // address the request reached
  int localPort = 0;
  std::string requestLine;
};

class UpdateServerProcess {
 public:
  // `scenario` is the scenario JSON text; `dir` a scratch directory.
  UpdateServerProcess(const std::string& dir, const std::string& scenario, int listPort = 0);
  ~UpdateServerProcess();
  bool ok() const { return pid_ > 0; }

  std::vector<SeenRequest> Requests() const;
  std::vector<std::string> StatsPackets() const;  // hex

 private:
  std::string dir_;
  pid_t pid_ = -1;
};

// A scratch tree for one module test: a fresh directory /tmp/<prefix>-XXXXXX
// holding an empty "work" folder, the module's working directory.
bool MakeScratch(const std::string& prefix, std::string* root, std::string* work);
// Removes the tree again; false when that failed.
bool RemoveScratch(const std::string& root);

// How long a module test waits for the module or the server to get
// somewhere (WaitUntil) unless it says otherwise.
constexpr int kModuleWaitMs = 20000;

#endif
