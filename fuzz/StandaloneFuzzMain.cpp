// Runs a libFuzzer target without libFuzzer (gcc builds, the handset ABI
// under qemu): every seed file is fed as it is, then `-runs=N` inputs made by
// deterministic mutations of the seeds (bit flips, truncation, byte insertion,
// splicing, random bytes). Not a fuzzer; it keeps the targets exercised and
// shows that the seeds stay handled in every build. A seed path that cannot
// be read is an error: a run without its seeds would pass without replaying
// a single regression input.

// 32-bit builds list directories over 64-bit inode numbers (qemu-user on a
// 64-bit host): without the large-file calls readdir fails with EOVERFLOW.
#define _FILE_OFFSET_BITS 64

#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

[[noreturn]] void CannotRead(const std::string& path);

void AddFile(const std::string& path, std::vector<std::string>* seeds) {
  std::ifstream in(path, std::ios::binary);
  if (!in) CannotRead(path);
  std::ostringstream ss;
  ss << in.rdbuf();
  seeds->push_back(ss.str());
}

[[noreturn]] void CannotRead(const std::string& path) {
  fprintf(stderr, "standalone fuzz driver: cannot read seeds from %s: %s\n", path.c_str(),
          strerror(errno));
  exit(2);
}

void AddPath(const std::string& path, std::vector<std::string>* seeds) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) CannotRead(path);
  if (!S_ISDIR(st.st_mode)) {
    AddFile(path, seeds);
    return;
  }
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) CannotRead(path);
  std::vector<std::string> names;
  errno = 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  }
  if (errno != 0) CannotRead(path);
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) AddPath(path + "/" + n, seeds);
}

uint32_t Next(uint64_t* state) {
  *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
  return static_cast<uint32_t>(*state >> 33);
}

std::string Mutate(const std::vector<std::string>& seeds, uint64_t* rng) {
  std::string s = seeds.empty() ? std::string() : seeds[Next(rng) % seeds.size()];
  int steps = 1 + Next(rng) % 4;
  for (int i = 0; i < steps; ++i) {
    switch (Next(rng) % 6) {
      case 0:
        if (!s.empty()) s[Next(rng) % s.size()] ^= static_cast<char>(1u << (Next(rng) % 8));
        break;
      case 1:
        if (!s.empty()) s.resize(Next(rng) % s.size());
        break;
      case 2:
        s.insert(s.begin() + (s.empty() ? 0 : Next(rng) % s.size()), static_cast<char>(Next(rng)));
        break;
      case 3:
        if (!seeds.empty()) {
          const std::string& other = seeds[Next(rng) % seeds.size()];
          if (!other.empty()) s += other.substr(Next(rng) % other.size());
        }
        break;
      case 4:
        for (int k = Next(rng) % 16; k > 0; --k) s.push_back(static_cast<char>(Next(rng)));
        break;
      default:
        if (!s.empty()) s[Next(rng) % s.size()] = static_cast<char>(Next(rng));
        break;
    }
    if (s.size() > 8192) s.resize(8192);
  }
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1000;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "-runs=", 6) == 0) {
      runs = atol(argv[i] + 6);
    } else if (argv[i][0] != '-') {
      AddPath(argv[i], &seeds);
    }
  }
  for (const std::string& s : seeds) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  uint64_t rng = 0x9E3779B97F4A7C15ULL;
  for (long i = 0; i < runs; ++i) {
    std::string s = Mutate(seeds, &rng);
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
  printf("standalone fuzz driver: %zu seeds, %ld mutated inputs, no crash\n", seeds.size(), runs);
  return 0;
}
