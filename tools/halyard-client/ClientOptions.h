#ifndef HALYARD_CLIENT_CLIENTOPTIONS_H
#define HALYARD_CLIENT_CLIENTOPTIONS_H

#include <string>
#include <utility>
#include <vector>

// halyard-client's command line.
struct ClientOptions {
  std::string host;
  int port = 80;
  std::string hostHeader;  // default: host
  std::string dir;
  std::string appVersion = "1.0";
  int appBuild = 1;
  int timeoutSeconds = 60;
  std::string logPath;  // empty: a temporary file, removed at the end
  bool swap = true;
  bool help = false;
  std::vector<std::pair<std::string, std::string>> files;  // name, version
};

// Parses argv[1..argc). Returns 0, or 2 with the one line to print on
// stderr in *error ("unknown option X" for an unknown option).
int ParseClientOptions(int argc, char** argv, ClientOptions* out, std::string* error);

extern const char kClientUsage[];

#endif
