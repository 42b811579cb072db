/*
 * Parses halyard-client's command line into ClientOptions in one pass over argv, then checks that
 * the required options are present and fills the Host-header default. A valued option takes the
 * next word; any word not starting with '-' must be NAME=VERSION. Each error returns 2 with a
 * one-line message. --help returns 0 at once with help set and skips the later checks, so the
 * caller must test help before trusting the other fields.
 */
#include "ClientOptions.h"

#include <stdlib.h>
#include <string.h>

const char kClientUsage[] =
    "usage: halyard-client --server HOST[:PORT] --dir DIR [options] NAME=VERSION...\n"
    "\n"
    "Runs one update cycle of libhalyard.so as an app would: starts the module\n"
    "on the working directory DIR against the update server HOST (file list on\n"
    "PORT, default 80; checks and downloads always go to port 80 of the host the\n"
    "list's file_url names), asks which file to load and reports each NAME as\n"
    "running VERSION, waits until every name has an outcome, closes the module,\n"
    "and when a download was verified starts it again the way the app's next\n"
    "start would, which swaps the new file in. Then prints per name what\n"
    "happened: the offered version, the downloaded bytes, the digest check,\n"
    "whether it was swapped in or why not, and the module's codes in words.\n"
    "\n"
    "options:\n"
    "  --server HOST[:PORT]  update server of the file list\n"
    "  --dir DIR             the app's working directory (made when missing); it\n"
    "                        keeps fileDesc.dat and the downloads between runs\n"
    "  --host-header NAME    Host header of the file-list request (default HOST)\n"
    "  --app-version V       the app's version name (default 1.0)\n"
    "  --app-build N         the app's build number (default 1)\n"
    "  --timeout S           seconds to wait for the cycle (default 60; the\n"
    "                        module gives a silent server up after 30 s)\n"
    "  --log FILE            keep the module's log in FILE (a new file)\n"
    "  --no-swap             leave a verified download waiting; no second start\n"
    "  --help                this text\n"
    "\n"
    "Exit status: 0 every name was checked or not offered and nothing failed;\n"
    "1 no name could be checked (no file list, no check reply); 2 bad command\n"
    "line or the module did not start; 3 a check, download or swap failed.\n"
    "Statistics reports go to HOST port 1863; they are listed at the end.\n";

namespace {

// Rejects empty text, trailing characters and values outside [low, high]; *out is written only on
// success.
bool ParseInt(const char* text, int low, int high, int* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) return false;
  *out = static_cast<int>(v);
  return true;
}

}  // namespace

int ParseClientOptions(int argc, char** argv, ClientOptions* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Help stops parsing immediately, so words after it are never checked.
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return 0;
    }
    if (arg == "--no-swap") {
      out->swap = false;
      continue;
    }
    // A lone "-" is not taken as an option. It falls through to the NAME=VERSION check, which
    // refuses it.
    if (arg.size() > 1 && arg[0] == '-') {
      static const char* const kValued[] = {"--server", "--dir", "--host-header", "--app-version",
                                            "--app-build", "--timeout", "--log"};
      bool known = false;
      // Only exact matches count, so a form such as "--server=host" is reported as an unknown
      // option.
      for (const char* k : kValued) known = known || arg == k;
      if (!known) {
        *error = "unknown option " + arg;
        return 2;
      }
      if (i + 1 >= argc) {
        *error = arg + " needs a value (see --help)";
        return 2;
      }
      const char* value = argv[++i];
      if (arg == "--server") {
        std::string v = value;
        // The port is split at the last colon: "example:8080" gives host "example" and port 8080.
        // Without a colon, substr(0, npos) keeps the whole word as the host and the port stays 80.
        size_t colon = v.rfind(':');
        out->host = v.substr(0, colon);
        if (colon != std::string::npos &&
            !ParseInt(v.c_str() + colon + 1, 1, 65535, &out->port)) {
          *error = "--server " + v + ": the port must be a number from 1 to 65535";
          return 2;
        }
        // Input such as ":8080" parses a port but leaves the host empty, and is refused.
        if (out->host.empty()) {
          *error = "--server " + v + ": expected HOST or HOST:PORT";
          return 2;
        }
      } else if (arg == "--dir") {
        out->dir = value;
      } else if (arg == "--host-header") {
        out->hostHeader = value;
      } else if (arg == "--app-version") {
        out->appVersion = value;
      } else if (arg == "--app-build") {
        if (!ParseInt(value, 0, 2147483647, &out->appBuild)) {
          *error = std::string("--app-build ") + value + ": expected a whole number";
          return 2;
        }
      } else if (arg == "--timeout") {
        if (!ParseInt(value, 1, 3600, &out->timeoutSeconds)) {
          *error = std::string("--timeout ") + value + ": expected seconds from 1 to 3600";
          return 2;
        }
      } else {
        out->logPath = value;
      }
      // A repeated option overwrites its earlier value; only the last one counts.
      continue;
    }
    size_t eq = arg.find('=');
    // eq == 0 means an empty name, and eq + 1 == size means an empty version. "a=b=c" splits at
    // the first '=', giving name "a" and version "b=c".
    if (eq == std::string::npos || eq == 0 || eq + 1 == arg.size()) {
      *error = "\"" + arg + "\": expected NAME=VERSION, for example libfoo.so=1.0";
      return 2;
    }
    out->files.emplace_back(arg.substr(0, eq), arg.substr(eq + 1));
  }
  if (out->host.empty()) {
    *error = "--server HOST[:PORT] is needed (the update server of the file list)";
    return 2;
  }
  if (out->dir.empty()) {
    *error = "--dir DIR is needed (the app's working directory)";
    return 2;
  }
  // 254 characters is the longest working-directory path the module accepts.
  if (out->dir.size() > 254) {
    *error = "--dir: the path has " + std::to_string(out->dir.size()) +
             " characters, the module takes at most 254";
    return 2;
  }
  if (out->files.empty()) {
    *error = "no NAME=VERSION given (the libraries the app runs, for example libfoo.so=1.0)";
    return 2;
  }
  // The default is filled in only after the loop, so --host-header and --server may come in either
  // order.
  if (out->hostHeader.empty()) out->hostHeader = out->host;
  return 0;
}
