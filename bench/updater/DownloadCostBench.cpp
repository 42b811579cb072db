// The cost of a byte through the whole module: one update cycle whose file is
// a 256 MiB library served by a local nginx (file list, file check, download
// with MD5 as it arrives, store write), against `curl -o file` followed by
// `md5sum file` on the same file from the same server. Prints per round and
// as medians: wall time, CPU seconds per GiB (the module's process against
// curl's and md5sum's), and the module's peak resident memory during the
// download above its resident memory when idle; then how long
// CloseUpdateModule takes half-way through a download.
// Built with publisher keys (build/keyed: the test key), the offer carries a
// signature made here with the test key, so the module hashes and checks
// it as a handset would; the cost of the payload digest alone (BLAKE2b, in
// the module's 4 KiB pieces) is printed too.
//
// Needs nginx and port 80 (the file check and the download go to port 80):
//   scripts/netns-run build/host/bench/halyard_download_cost_bench [rounds] [MiB]
// Every read is logged as on a handset; the log goes to /dev/null.

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifdef HALYARD_BENCH_KEY_FILE
#include <sodium.h>
#endif

#include "HalyardApi.h"
#include "MonotonicClock.h"
#include "WaitUntil.h"

namespace {

double CpuSeconds(int who) {
  struct rusage ru;
  getrusage(who, &ru);
  return ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6 + ru.ru_stime.tv_sec +
         ru.ru_stime.tv_usec / 1e6;
}

// A /proc/self/status field in kB.
long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  size_t n = strlen(field);
  while (std::getline(in, line)) {
    if (line.compare(0, n, field) == 0) return atol(line.c_str() + n + 1);
  }
  return -1;
}

void ResetPeakRss() {
  int fd = open("/proc/self/clear_refs", O_WRONLY);
  if (fd < 0) return;
  ssize_t ignored = write(fd, "5", 1);
  (void)ignored;
  close(fd);
}

bool Run(const std::string& cmd) { return system(cmd.c_str()) == 0; }

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string LoadAverage() {
  std::string s = Slurp("/proc/loadavg");
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

#ifdef HALYARD_BENCH_KEY_FILE
void PutBE(std::string* s, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) s->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void PutText(std::string* s, const std::string& t) {
  PutBE(s, t.size(), 4);
  *s += t;
}

// The "c_so_sig" member for the offer (docs/updater.md), made with the test
// key; *digestCpu is the CPU time of hashing the payload.
std::string SignatureMember(const std::string& payloadPath, const std::string& appVersion,
                            const std::string& name, const std::string& version,
                            double* digestCpu) {
  std::string payload = Slurp(payloadPath);
  if (sodium_init() < 0) return "";
  double c0 = CpuSeconds(RUSAGE_SELF);
  crypto_generichash_state st;
  crypto_generichash_init(&st, nullptr, 0, 32);
  for (size_t off = 0; off < payload.size(); off += 4096) {
    size_t n = std::min<size_t>(4096, payload.size() - off);
    crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(payload.data()) + off, n);
  }
  unsigned char digest[32];
  crypto_generichash_final(&st, digest, sizeof(digest));
  *digestCpu = CpuSeconds(RUSAGE_SELF) - c0;

  std::string statement("halyard signed offer v1\0", 24);
  PutText(&statement, appVersion);
  PutText(&statement, name);
  PutText(&statement, version);
  PutBE(&statement, 1, 8);
  PutBE(&statement, payload.size(), 8);
  statement.append(reinterpret_cast<const char*>(digest), sizeof(digest));

  std::string hex = Slurp(HALYARD_BENCH_KEY_FILE).substr(0, 64);
  unsigned char seed[32], pk[32], sk[64], sig[64];
  size_t n = 0;
  if (sodium_hex2bin(seed, sizeof(seed), hex.data(), hex.size(), nullptr, &n, nullptr) != 0 ||
      n != 32) {
    return "";
  }
  crypto_sign_seed_keypair(pk, sk, seed);
  crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(statement.data()),
                       statement.size(), sk);
  char sigHex[129];
  sodium_bin2hex(sigHex, sizeof(sigHex), sig, sizeof(sig));
  return std::string("ed25519:1:") + sigHex;
}
#endif

struct Round {
  double moduleWall, moduleCpu, curlWall, curlCpu;
  long idleKb, peakKb;
};

}  // namespace

int main(int argc, char** argv) {
  int rounds = argc > 1 ? atoi(argv[1]) : 5;
  long mib = argc > 2 ? atol(argv[2]) : 256;
  char tmpl[] = "/tmp/halyard-cost-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return 1;
  std::string root = tmpl;
  std::string payload = root + "/dl/libbig.so";
  mkdir((root + "/dl").c_str(), 0755);
  if (!Run("head -c " + std::to_string(mib << 20) + " /dev/urandom > " + payload) ||
      !Run("md5sum " + payload + " | cut -c1-32 > " + root + "/md5")) {
    fprintf(stderr, "cannot prepare the file\n");
    return 1;
  }
  std::string md5 = Slurp(root + "/md5").substr(0, 32);
  std::string sigMember;
  double digestCpu = -1;
#ifdef HALYARD_BENCH_KEY_FILE
  sigMember = ",\"c_so_sig\":\"" +
              SignatureMember(payload, "1.0", "libbig.so", "2", &digestCpu) + "\"";
#endif
  Spit(root + "/list.json",
       "{\"app_version\":\"2\",\"file_number\":\"1\",\"file_url\":\"http://127.0.0.1/check?c=1\","
       "\"files\":[{\"file_name\":\"libbig.so\",\"file_size\":\"" + std::to_string(mib << 20) +
           "\"}]}");
  Spit(root + "/check.txt",
       "RBOutputJson={\"c_so_name\":\"libbig.so\",\"c_so_update_ver\":\"2\","
       "\"c_so_url\":\"http://127.0.0.1/dl/libbig.so\",\"c_so_md5\":\"" + md5 +
           "\",\"msg\":\"ok\"" + sigMember + ",\"ret\":0};");
  Spit(root + "/nginx.conf",
       "daemon off; master_process off; worker_processes 1; user root;\n"
       "error_log " + root + "/error.log; pid " + root + "/nginx.pid;\n"
       "events { worker_connections 64; }\n"
       "http { access_log off; sendfile on; default_type application/octet-stream;\n"
       "  server { listen 127.0.0.1:80; root " + root + ";\n"
       "    location = / { try_files /list.json =404; }\n"
       "    location = /check { try_files /check.txt =404; }\n"
       "    location /dl/ { } } }\n");
  pid_t nginx = fork();
  if (nginx == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    execlp("nginx", "nginx", "-c", (root + "/nginx.conf").c_str(), "-p", root.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  usleep(300 * 1000);
  if (!Run("curl -sf -o /dev/null http://127.0.0.1/check")) {
    fprintf(stderr, "nginx did not start (installed? run inside scripts/netns-run)\n");
    kill(nginx, SIGTERM);
    return 1;
  }

  // The module logs every read: to /dev/null, as a handset's log device
  // would take it (one write per line).
  fflush(stderr);
  int savedErr = dup(2);
  int null = open("/dev/null", O_WRONLY);
  setenv("PLATFORM_LOG_STDERR", "1", 1);
  unsetenv("PLATFORM_LOG_FILE");

  printf("%ld MiB from a local nginx, %d rounds, %s; load before: %s\n", mib, rounds,
         sigMember.empty() ? "unsigned offer (module without publisher keys)"
                           : "signed offer (module with publisher keys)",
         LoadAverage().c_str());
  std::vector<Round> all;
  for (int round = 0; round < rounds; ++round) {
    Round r{};
    std::string work = root + "/work" + std::to_string(round);
    mkdir(work.c_str(), 0755);
    dup2(null, 2);
    if (InitUpdateModule(0, work.c_str(), "1.0", 7, 1, "t", "d", "m", 1, 1, 1, 1, 1, "127.0.0.1",
                         80, "127.0.0.1") != 0) {
      dup2(savedErr, 2);
      fprintf(stderr, "module start failed\n");
      return 1;
    }
    usleep(300 * 1000);  // the file list has arrived; the module is idle
    // Neither side pays for the other's dirty pages.
    sync();
    r.idleKb = StatusKb("VmRSS:");
    ResetPeakRss();
    std::string store = work + "/fileDesc.dat";
    struct stat st;
    double cpu0 = CpuSeconds(RUSAGE_SELF);
    double t0 = MonotonicSeconds();
    SetCurrentAPKFileVersion("libbig.so", "1");
    bool done = WaitUntil([&] { return stat(store.c_str(), &st) == 0; }, 300 * 1000, 2);
    r.moduleWall = MonotonicSeconds() - t0;
    r.moduleCpu = CpuSeconds(RUSAGE_SELF) - cpu0;
    r.peakKb = StatusKb("VmHWM:");
    CloseUpdateModule();
    dup2(savedErr, 2);
    struct stat file;
    std::string got = stat((work + "/libbig.so_new").c_str(), &file) == 0 &&
                              file.st_size == (mib << 20)
                          ? "ok"
                          : "WRONG SIZE";
    if (!done) {
      fprintf(stderr, "module cycle did not finish\n");
      return 1;
    }

    std::string out = root + "/curl.out";
    sync();
    double c0 = CpuSeconds(RUSAGE_CHILDREN);
    double t1 = MonotonicSeconds();
    if (!Run("curl -s -o " + out + " http://127.0.0.1/dl/libbig.so && md5sum " + out +
             " > /dev/null")) {
      fprintf(stderr, "curl + md5sum failed\n");
      return 1;
    }
    r.curlWall = MonotonicSeconds() - t1;
    r.curlCpu = CpuSeconds(RUSAGE_CHILDREN) - c0;
    double gib = mib / 1024.0;
    printf("round %d: module %.2f s %.2f CPU-s/GiB, peak %+ld kB over idle %ld kB (%s); "
           "curl+md5sum %.2f s %.2f CPU-s/GiB\n",
           round, r.moduleWall, r.moduleCpu / gib, r.peakKb - r.idleKb, r.idleKb, got.c_str(),
           r.curlWall, r.curlCpu / gib);
    fflush(stdout);
    all.push_back(r);
    Run("rm -rf " + work + " " + out);
  }
  // CloseUpdateModule in the middle of a download.
  double closeMs = -1;
  bool partialKept = false;
  {
    std::string work = root + "/workclose";
    mkdir(work.c_str(), 0755);
    dup2(null, 2);
    if (InitUpdateModule(0, work.c_str(), "1.0", 7, 1, "t", "d", "m", 1, 1, 1, 1, 1, "127.0.0.1",
                         80, "127.0.0.1") == 0) {
      usleep(300 * 1000);
      SetCurrentAPKFileVersion("libbig.so", "1");
      struct stat st;
      WaitUntil(
          [&] {
            return stat((work + "/libbig.so_new").c_str(), &st) == 0 && st.st_size >= (mib << 19);
          },
          60 * 1000, 1);
      double c0 = MonotonicSeconds();
      CloseUpdateModule();
      closeMs = (MonotonicSeconds() - c0) * 1000;
      partialKept = stat((work + "/libbig.so_new").c_str(), &st) == 0;
    }
    dup2(savedErr, 2);
  }
  kill(nginx, SIGTERM);
  waitpid(nginx, nullptr, 0);

  double gib = mib / 1024.0;
  std::vector<double> mw, mc, cw, cc, peak;
  for (const Round& r : all) {
    mw.push_back(r.moduleWall);
    mc.push_back(r.moduleCpu / gib);
    cw.push_back(r.curlWall);
    cc.push_back(r.curlCpu / gib);
    peak.push_back((r.peakKb - r.idleKb) / 1024.0);
  }
  printf("medians: module %.2f s, %.2f CPU-s/GiB; curl+md5sum %.2f s, %.2f CPU-s/GiB\n",
         Median(mw), Median(mc), Median(cw), Median(cc));
  printf("  throughput module/(curl+md5sum): %.2f (target >= 0.9)\n", Median(cw) / Median(mw));
  printf("  CPU per GiB module/(curl+md5sum): %.2f (target <= %s)\n", Median(mc) / Median(cc),
         sigMember.empty() ? "2" : "1.6 with signature checking");
  if (digestCpu >= 0) printf("  payload digest alone (BLAKE2b-256): %.2f CPU-s/GiB\n", digestCpu / gib);
  printf("  peak resident over idle: median %.1f MB, worst %.1f MB (target <= 8)\n",
         Median(peak), peak.empty() ? 0.0 : *std::max_element(peak.begin(), peak.end()));
  printf("  CloseUpdateModule half-way through a download: %.1f ms (partial file %s)\n", closeMs,
         partialKept ? "left for the next start to remove" : "removed by the close");
  printf("load after: %s\n", LoadAverage().c_str());
  Run("rm -rf " + root);
  return 0;
}
