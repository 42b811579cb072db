// A whole update cycle over a slow link: the test server paces the
// download (64 KiB/s for 16 MiB by default, about 4 minutes) and the module
// runs with its real time-outs and transfer-rate floor, which must never
// cut such a link. Prints the time taken and the rate reached. Needs ports
// 80 and 1863: run it in its own network namespace,
//   scripts/netns-run build/host/bench/halyard_slow_link_bench [--mib N] [--bytes-per-s R]

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "HalyardApi.h"
#include "MonotonicClock.h"
#include "UpdateServerProcess.h"

namespace {

bool Run(const std::string& cmd) { return system(cmd.c_str()) == 0; }

long long FileSize(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

void Usage(FILE* out) {
  fprintf(out,
          "usage: halyard_slow_link_bench [--mib N] [--bytes-per-s R]\n"
          "  Downloads an N MiB library (default 16) through libhalyard from the test\n"
          "  server paced at R bytes/s (default 65536) and prints the time taken.\n"
          "  Run inside scripts/netns-run (ports 80 and 1863).\n");
}

}  // namespace

int main(int argc, char** argv) {
  long mib = 16;
  long rate = 65536;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--help") == 0) {
      Usage(stdout);
      return 0;
    }
    bool known = strcmp(argv[i], "--mib") == 0 || strcmp(argv[i], "--bytes-per-s") == 0;
    if (!known) {
      fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
    if (i + 1 >= argc || atol(argv[i + 1]) <= 0) {
      fprintf(stderr, "%s needs a positive whole number\n", argv[i]);
      return 2;
    }
    (strcmp(argv[i], "--mib") == 0 ? mib : rate) = atol(argv[i + 1]);
    ++i;
  }
  setenv("PLATFORM_LOG_STDERR", "0", 1);
  char tmpl[] = "/tmp/halyard-slow-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string root = tmpl;
  std::string payload = root + "/libslow.so";
  if (!Run("head -c " + std::to_string(mib * 1048576) + " /dev/urandom > " + payload)) {
    fprintf(stderr, "cannot write the %ld MiB payload under %s\n", mib, root.c_str());
    return 1;
  }
  UpdateServerProcess server(root, "{\"app_version\":\"2\",\"file_url\":\"http://127.0.0.1/check?c=1\","
                                   "\"files\":{\"libslow.so\":{\"version\":\"2\",\"content_file\":\"" +
                                       payload + "\",\"rate\":" + std::to_string(rate) + "}}}");
  if (!server.ok()) {
    fprintf(stderr, "update server did not start (run inside scripts/netns-run)\n");
    return 1;
  }
  std::string work = root + "/work";
  mkdir(work.c_str(), 0755);
  double expected = static_cast<double>(mib) * 1048576.0 / static_cast<double>(rate);
  printf("%ld MiB at %ld bytes/s: about %.0f s\n", mib, rate, expected);
  fflush(stdout);
  double t0 = MonotonicSeconds();
  if (InitUpdateModule(0, work.c_str(), "1.0", 7, 1, "t", "d", "m", 1, 1, 1, 1, 1, "127.0.0.1", 80,
                       "127.0.0.1") != 0 ||
      SetCurrentAPKFileVersion("libslow.so", "1") != 0) {
    fprintf(stderr, "module start failed\n");
    return 1;
  }
  // The store is written last, once the verified file is in place.
  std::string store = work + "/fileDesc.dat";
  std::string partial = work + "/libslow.so_new";
  double deadline = expected * 2 + 60;
  double lastNote = t0;
  bool done = false;
  while (MonotonicSeconds() - t0 < deadline) {
    if (FileSize(store) > 0) {
      done = true;
      break;
    }
    if (MonotonicSeconds() - lastNote >= 15) {
      lastNote = MonotonicSeconds();
      long long got = FileSize(partial);
      printf("  %.0f s: %.1f MiB written\n", lastNote - t0, got < 0 ? 0.0 : got / 1048576.0);
      fflush(stdout);
    }
    usleep(100 * 1000);
  }
  double took = MonotonicSeconds() - t0;
  CloseUpdateModule();
  bool whole = done && FileSize(partial) == mib * 1048576;
  Run("rm -rf " + root);
  if (!whole) {
    fprintf(stderr, "download did not complete within %.0f s (cut by a time-out or the floor?)\n",
            deadline);
    return 1;
  }
  printf("completed: %ld MiB in %.1f s, %.1f KiB/s (link %.1f KiB/s)\n", mib, took,
         mib * 1024.0 / took, rate / 1024.0);
  return 0;
}
