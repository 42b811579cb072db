/*
 * Starts the Python update server as a child process, using a scenario file written into the
 * scratch directory, and waits up to 15000 (WaitUntil) for its ready file to appear. The server is
 * killed and reaped if it never becomes ready, or when the object is destroyed. Requests and
 * StatsPackets reread the server's log and stats files on each call, so they return whatever has
 * been written so far. MakeScratch and RemoveScratch create and delete the /tmp tree used as that
 * directory.
 */
#include "UpdateServerProcess.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Reads one flat `"key": value` pair from a single log line, and only matches when there is
// exactly one space after the colon. Returns "" if the key is absent. An unquoted value runs up to
// the next comma or brace, so `"local_port": 80}` gives "80". In a quoted value, a backslash keeps
// the next character as is.
std::string JsonField(const std::string& line, const std::string& key) {
  std::string marker = "\"" + key + "\": ";
  size_t p = line.find(marker);
  if (p == std::string::npos) return "";
  p += marker.size();
  if (line[p] != '"') {
    size_t end = line.find_first_of(",}", p);
    return line.substr(p, end - p);
  }
  std::string out;
  for (size_t i = p + 1; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      out.push_back(line[++i]);
    } else if (line[i] == '"') {
      break;
    } else {
      out.push_back(line[i]);
    }
  }
  return out;
}

}  // namespace

UpdateServerProcess::UpdateServerProcess(const std::string& dir, const std::string& scenario,
                                         int listPort)
    : dir_(dir) {
  std::ofstream(dir_ + "/scenario.json") << scenario;
  std::string ready = dir_ + "/server.ready";
  // Removes a leftover ready file so that a previous run cannot count as this server being up.
  unlink(ready.c_str());
  std::string script = std::string(KORVO_SOURCE_DIR) + "/tools/updateserver/updateserver.py";
  std::string port = std::to_string(listPort);
  pid_t pid = fork();
  if (pid == 0) {
    std::string log = dir_ + "/server.log", stats = dir_ + "/stats.hex",
                sc = dir_ + "/scenario.json";
    execlp("python3", "python3", script.c_str(), "--scenario", sc.c_str(), "--log", log.c_str(),
           "--stats", stats.c_str(), "--list-port", port.c_str(), "--ready", ready.c_str(),
           static_cast<char*>(nullptr));
    // This line is reached only if exec failed. _exit ends the child without running the parent's
    // exit handlers.
    _exit(127);
  }
  pid_ = pid;
  struct stat st;
  bool up = WaitUntil([&] { return stat(ready.c_str(), &st) == 0; }, 15000);
  if (!up) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
}

UpdateServerProcess::~UpdateServerProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::vector<SeenRequest> UpdateServerProcess::Requests() const {
  std::vector<SeenRequest> out;
  std::ifstream in(dir_ + "/server.log");
  std::string line;
  while (std::getline(in, line)) {
    if (JsonField(line, "kind") != "http") continue;
    SeenRequest r;
    r.path = JsonField(line, "path");
    r.host = JsonField(line, "host");
    r.localAddr = JsonField(line, "local_addr");
    // atoi yields 0 when the field is missing.
    r.localPort = atoi(JsonField(line, "local_port").c_str());
    r.requestLine = JsonField(line, "request_line");
    out.push_back(r);
  }
  return out;
}

std::vector<std::string> UpdateServerProcess::StatsPackets() const {
  std::vector<std::string> out;
  std::ifstream in(dir_ + "/stats.hex");
  std::string line;
  while (std::getline(in, line)) out.push_back(line);
  return out;
}

bool MakeScratch(const std::string& prefix, std::string* root, std::string* work) {
  std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp rewrites the XXXXXX in tmpl in place, so tmpl then holds the created path.
  if (mkdtemp(&tmpl[0]) == nullptr) return false;
  *root = tmpl;
  *work = *root + "/work";
  return mkdir(work->c_str(), 0755) == 0;
}

bool RemoveScratch(const std::string& root) {
  std::string cmd = "rm -rf " + root;
  return system(cmd.c_str()) == 0;
}
