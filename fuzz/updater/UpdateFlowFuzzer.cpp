// The update server's replies as the update flow meets them: a whole
// CheckFile module (its own thread, the local store in a scratch directory)
// runs on the socketless engine, and this target answers its requests in
// turn -- the file list, the check of the first listed file, and the
// download the check offers. Every name resolves to 127.0.0.1.
//
// Input: up to three reply bodies separated by "\n--next--\n": the file
// list, the file check, the download. Each goes out as a 200 reply with
// "content-length:", except a download whose body starts with a digit, which
// is sent chunked ("Transfer-Encoding: chunked", the body as its framing).
//
// Checked beyond memory safety: a file list that names a file, with a usable
// check URL, makes the flow ask for that file's check when the application
// reports it; everything the flow writes is a plain file in its working
// directory; and the module always stops.

// Directory listings must work on 32-bit builds over 64-bit inode numbers.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "CheckFile.h"
#include "FileDesc.h"
#include "FuzzCheck.h"
#include "JsonFormatParse.h"
#include "LocalInfo.h"
#include "NoSocketEngine.h"
#include "net/DNSManager.h"
#include "net/Globals.h"

namespace {

const char kSeparator[] = "\n--next--\n";
const char kApplicationVersion[] = "1.0";

// Every name is this machine.
hostent* ResolveEverywhereLocal(const char* name) {
  static in_addr address;
  static char* list[2] = {reinterpret_cast<char*>(&address), nullptr};
  static hostent entry;
  if (name == nullptr || name[0] == '\0') return nullptr;
  address.s_addr = htonl(INADDR_LOOPBACK);
  entry.h_name = const_cast<char*>(name);
  entry.h_aliases = nullptr;
  entry.h_addrtype = AF_INET;
  entry.h_length = sizeof(address);
  entry.h_addr_list = list;
  return &entry;
}

// A scratch root holding only the module's working directory "work": a
// file the flow writes beside it has left the working directory.
char g_root[64] = "";

void RemoveRoot() {
  char command[96];
  snprintf(command, sizeof command, "rm -rf '%s'", g_root);
  if (system(command) != 0) fprintf(stderr, "could not remove %s\n", g_root);
}

std::string Root() {
  if (g_root[0] == '\0') {
    setenv("PLATFORM_LOG_STDERR", "0", 0);
    snprintf(g_root, sizeof g_root, "/tmp/halyard-flow-fuzz-XXXXXX");
    if (mkdtemp(g_root) == nullptr) abort();
    if (mkdir((std::string(g_root) + "/work").c_str(), 0700) != 0) abort();
    DNSManager::SetResolver(&ResolveEverywhereLocal);
    atexit(RemoveRoot);
  }
  return g_root;
}

std::string WorkDir() { return Root() + "/work"; }

std::vector<std::string> Entries(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) abort();
  std::vector<std::string> names;
  while (dirent* e = readdir(dir)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
  }
  closedir(dir);
  return names;
}

// Everything the flow wrote is a plain file in the working directory.
void EmptyWorkDir() {
  FUZZ_CHECK(Entries(Root()) == std::vector<std::string>{"work"});
  for (const std::string& n : Entries(WorkDir())) {
    std::string path = WorkDir() + "/" + n;
    struct stat st;
    FUZZ_CHECK(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    unlink(path.c_str());
  }
}

std::vector<std::string> SplitReplies(const char* data, size_t size) {
  std::string all(data, size);
  std::vector<std::string> parts;
  size_t from = 0;
  while (parts.size() < 2) {
    size_t at = all.find(kSeparator, from);
    if (at == std::string::npos) break;
    parts.push_back(all.substr(from, at - from));
    from = at + sizeof(kSeparator) - 1;
  }
  parts.push_back(all.substr(from));
  return parts;
}

// The first connection to the update server (reports go to port 1863)
// made after the first `after` connections; waits for it up to a long time.
bool WaitForRequest(size_t after, no_socket_engine::Connection* out) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::vector<no_socket_engine::Connection> all = no_socket_engine::Connections();
    for (size_t i = after; i < all.size(); i++) {
      if (all[i].port != g_ReportServerPort) {
        *out = all[i];
        return true;
      }
    }
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

// A request made while this thread handled a reply: already listed.
bool RequestMadeSince(size_t after, no_socket_engine::Connection* out) {
  std::vector<no_socket_engine::Connection> all = no_socket_engine::Connections();
  for (size_t i = after; i < all.size(); i++) {
    if (all[i].port != g_ReportServerPort) {
      *out = all[i];
      return true;
    }
  }
  return false;
}

void Answer(const no_socket_engine::Connection& c, const std::string& body, bool withLength) {
  no_socket_engine::Deliver(c.socket, POST_CONNECT);
  std::string reply = "HTTP/1.1 200 OK\r\n";
  reply += withLength ? "Content-Length: " + std::to_string(body.size()) + "\r\n"
                      : std::string("Transfer-Encoding: chunked\r\n");
  reply += "\r\n" + body;
  no_socket_engine::Deliver(c.socket, POST_RECV, reply.data(), static_cast<int>(reply.size()));
}

bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

// The file the application reports: the first one listed, when the list
// parses and its check URL can be used. The check request is sent only
// when the list's application version and the name keep it one request
// line (no control characters).
bool ListedFile(const std::string& listBody, std::string* name) {
  FileSearchSrvDesc list;
  if (JsonFormatParse::ParseJsonInfo(&list, listBody.c_str(), static_cast<int>(listBody.size())) !=
          0 ||
      list.entries.empty()) {
    return false;
  }
  *name = list.entries[0]->name;
  if (HasControlCharacter(*name) || HasControlCharacter(list.appVersion)) return false;
  char path[256], host[256], address[g_MaxAddressSize];
  return CheckFile::GetServerInfo(list.fileUrl.c_str(), path, host, address) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> replies = SplitReplies(reinterpret_cast<const char*>(data), size);
  EmptyWorkDir();
  DNSManager::ClearCache();
  no_socket_engine::Forget();

  LocalInfo* info = new LocalInfo;
  info->appVersionName = kApplicationVersion;
  info->appVersionCode = 1;
  info->updaterVersion = g_UpdateModuleVersion;
  info->deviceId = "fuzz";
  info->serverHost = "127.0.0.1";
  info->serverPort = 80;
  info->hostHeader = "update.example";
  CheckFile* module = CheckFile::CreateInstance();
  bool adopted = false;
  int rc = module->InitCheckFile(0, WorkDir().c_str(), info, &adopted);
  if (!adopted) delete info;
  FUZZ_CHECK(rc == 0);

  // The file list.
  no_socket_engine::Connection list;
  FUZZ_CHECK(WaitForRequest(0, &list));
  size_t afterList = no_socket_engine::ConnectionCount();
  Answer(list, replies[0], true);

  std::string name;
  bool listed = ListedFile(replies[0], &name);
  if (!listed) name = "libfoo.so";
  if (module->SetCurrentAPKFileVersion(name.c_str(), kApplicationVersion) == 0 && listed &&
      replies.size() > 1) {
    // The check of that file.
    no_socket_engine::Connection check;
    FUZZ_CHECK(WaitForRequest(afterList, &check));
    size_t afterCheck = no_socket_engine::ConnectionCount();
    Answer(check, replies[1], true);

    // The download, when the check offered one.
    no_socket_engine::Connection download;
    if (replies.size() > 2 && RequestMadeSince(afterCheck, &download)) {
      const std::string& body = replies[2];
      Answer(download, body, body.empty() || body[0] < '0' || body[0] > '9');
      no_socket_engine::Deliver(download.socket, POST_CLOSE);
      char out[256];
      module->CheckFileIsUpdate(name.c_str(), out);
    }
  }

  module->Stop();
  module->UnInitCheckFile();
  CheckFile::ReleaseInstance();
  return 0;
}
