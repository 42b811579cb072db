/*
 * Helpers that start korvod with a calibration library preloaded, find the newest record of a kind
 * in the simulated handset's record file, and wait for a sim time while watching the daemon
 * process. They also read store elements only when their CRC-32/MPEG-2 matches. WaitForSimTime
 * polls through LatestSimMs, and both store readers go through ReadStore and ElementOk.
 */
#include "MotionHarness.h"

#include <fcntl.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "WaitUntil.h"


pid_t StartKorvodWithCali(SimHandset& sim) {
  sim.sandbox().PrependPreload(HandsetSandbox::LibPath("libhandset_gsensor_cali.so"));
  return sim.StartDaemon();
}

// Reads only the tail of the record file: polling must stay cheap while the
// file grows by several lines per simulated cycle.
int64_t LatestSimMs(const SimHandset& sim, const std::string& kind) {
  int fd = ::open((sim.root() + "/sim/record").c_str(), O_RDONLY);
  if (fd < 0) return -1;
  char buf[8192];
  off_t end = lseek(fd, 0, SEEK_END);
  // Only the last 8192 bytes are read; a smaller file is read whole from offset 0.
  off_t start = end > (off_t)sizeof buf ? end - (off_t)sizeof buf : 0;
  ssize_t n = pread(fd, buf, sizeof buf, start);
  close(fd);
  if (n <= 0) return -1;
  std::string text(buf, (size_t)n);
  size_t pos = text.size();
  while (pos > 0) {
    size_t line_end = pos;
    // Walks lines backwards from the end; with a trailing newline the first pass sees an empty
    // line and steps back onto the last full one.
    size_t line_start = text.rfind('\n', line_end - 1);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    std::string line = text.substr(line_start, line_end - line_start);
    size_t tab = line.find('\t');
    // When the window starts mid-file, its first line may be cut, so it is never matched.
    if (line_start == 0 && start > 0) break;  // cut by the window
    // The kind must match a whole tab-separated field, so "mag" does not match a "magx" record;
    // the leading sim time is parsed by strtoll.
    if (tab != std::string::npos && line.compare(tab + 1, kind.size(), kind) == 0 &&
        (line.size() == tab + 1 + kind.size() || line[tab + 1 + kind.size()] == '\t'))
      return strtoll(line.c_str(), nullptr, 10);
    if (line_start == 0) break;
    pos = line_start - 1;
  }
  return -1;
}

bool WaitForSimTime(const SimHandset& sim, const std::string& kind, int64_t sim_ms, int timeout_ms, pid_t pid) {
  bool exited = false;
  const bool done = WaitUntil(
      [&] {
        if (LatestSimMs(sim, kind) >= sim_ms) return true;
        int status;
        // waitpid with WNOHANG reaps the daemon if it has exited; the predicate then ends the wait
        // early and its stderr is printed.
        if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
          std::ifstream err(sim.root() + "/korvod.err");
          std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
          fprintf(stderr, "korvod exited (status %d); its stderr:\n%s\n", status, text.c_str());
          exited = true;
        }
        return exited;
      },
      timeout_ms, 50);
  // A wait that ended because the daemon exited counts as failure, as does a timeout.
  return done && !exited;
}

namespace {

uint32_t Crc32Mpeg2(const uint8_t* p, size_t n) {
  // Starts at all ones with no reflection and no final XOR, shifting the most significant bit out
  // first.
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    crc ^= (uint32_t)p[i] << 24;
    for (int b = 0; b < 8; b++) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

bool ReadStore(const SimHandset& sim, uint8_t image[38]) {
  std::ifstream in(sim.root() + "/data/data/tavi/TVNVM0", std::ios::binary);
  std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Any other file size, including a missing file, is refused.
  if (s.size() != 38) return false;
  memcpy(image, s.data(), 38);
  return true;
}

bool ElementOk(const uint8_t* image, int offset, int size, int crc_offset) {
  uint32_t stored;
  memcpy(&stored, image + crc_offset, 4);
  return stored == Crc32Mpeg2(image + offset, (size_t)size);
}

}  // namespace

bool ReadStoredMagCal(const SimHandset& sim, float out[6]) {
  uint8_t image[38];
  // Element 2 is 24 bytes at offset 10, checked against the CRC at offset 34.
  if (!ReadStore(sim, image) || !ElementOk(image, 10, 24, 34)) return false;
  memcpy(out, image + 10, 24);
  return true;
}

bool ReadStoredAccel(const SimHandset& sim, int16_t out[3]) {
  uint8_t image[38];
  // Element 0 is 6 bytes at offset 0, with its CRC right after it at offset 6.
  if (!ReadStore(sim, image) || !ElementOk(image, 0, 6, 6)) return false;
  memcpy(out, image, 6);
  return true;
}

double AngleDiff(double a, double b) {
  // fmod keeps the sign of a - b, so d lies in (-360, 360) and is folded into [-180, 180]: 350 and
  // 10 give 340, then -20.
  double d = fmod(a - b, 360.0);
  if (d > 180) d -= 360;
  if (d < -180) d += 360;
  return d;
}
