// One full update cycle that downloads a 64 MiB zipped library from the
// local test server (file list, check, download with MD5 as it arrives,
// unpacking, store write) against curl downloading the same archive plus
// unzip. Needs ports 80 and 1863: run it in its own network namespace,
//   scripts/netns-run build/host/bench/halyard_cycle_bench

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "HalyardApi.h"
#include "MonotonicClock.h"
#include "UpdateServerProcess.h"

namespace {

bool Run(const std::string& cmd) { return system(cmd.c_str()) == 0; }

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 3;
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  char tmpl[] = "/tmp/halyard-bench-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string root = tmpl;
  std::string payload = root + "/libbig.so";
  std::string archive = root + "/libbig.zip";
  if (!Run("head -c 67108864 /dev/urandom > " + payload) ||
      !Run("cd " + root + " && zip -q -1 libbig.zip libbig.so")) {
    fprintf(stderr, "cannot prepare the archive\n");
    return 1;
  }
  struct stat st;
  stat(archive.c_str(), &st);
  double archiveMiB = st.st_size / 1048576.0;
  UpdateServerProcess server(root, "{\"app_version\":\"2\",\"file_url\":\"http://127.0.0.1/check?c=1\","
                                   "\"files\":{\"libbig.so\":{\"version\":\"2\",\"content_file\":\"" +
                                       archive + "\"}}}");
  if (!server.ok()) {
    fprintf(stderr, "update server did not start (run inside scripts/netns-run)\n");
    return 1;
  }

  double bestModule = 1e9, bestCurl = 1e9;
  for (int round = 0; round < rounds; ++round) {
    std::string work = root + "/work" + std::to_string(round);
    mkdir(work.c_str(), 0755);
    double t0 = MonotonicSeconds();
    if (InitUpdateModule(0, work.c_str(), "1.0", 7, 1, "t", "d", "m", 1, 1, 1, 1, 1, "127.0.0.1",
                         80, "127.0.0.1") != 0 ||
        SetCurrentAPKFileVersion("libbig.so", "1") != 0) {
      fprintf(stderr, "module start failed\n");
      return 1;
    }
    // The store is written last, once the unpacked file is in place.
    std::string store = work + "/fileDesc.dat";
    bool done = WaitUntil([&] { return stat(store.c_str(), &st) == 0; }, 120000);
    double module = MonotonicSeconds() - t0;
    CloseUpdateModule();
    if (!done) {
      fprintf(stderr, "module cycle did not finish\n");
      return 1;
    }
    std::string curlDir = root + "/curl" + std::to_string(round);
    double t1 = MonotonicSeconds();
    if (!Run("curl -s -o " + root + "/dl.zip http://127.0.0.1/dl/libbig.so && unzip -q -o " + root +
             "/dl.zip -d " + curlDir)) {
      fprintf(stderr, "curl + unzip failed\n");
      return 1;
    }
    double curl = MonotonicSeconds() - t1;
    if (module < bestModule) bestModule = module;
    if (curl < bestCurl) bestCurl = curl;
    printf("round %d: module cycle %.3f s, curl + unzip %.3f s\n", round, module, curl);
    Run("rm -rf " + work + " " + curlDir + " " + root + "/dl.zip");
  }
  printf("archive %.1f MiB; best module cycle %.3f s, best curl + unzip %.3f s, ratio %.2f\n",
         archiveMiB, bestModule, bestCurl, bestModule / bestCurl);
  Run("rm -rf " + root);
  return 0;
}
