/*
 * Computes MD5 digests as 32 upper-case hexadecimal characters: DigestOfFile streams a file
 * through a fresh context in 64 KiB reads, and FinishDigestText turns the finished context into
 * text.
 */
#include "FileDigest.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "MD5.h"

std::string FinishDigestText(MD5_CTX* ctx) {
  static const char kHex[] = "0123456789ABCDEF";
  unsigned char digest[16];
  ctx->MD5Final(digest);
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // Each byte yields two digits, high nibble first: 0x3C becomes "3C".
    text[2 * i] = kHex[digest[i] >> 4];
    text[2 * i + 1] = kHex[digest[i] & 0x0f];
  }
  return text;
}

bool DigestOfFile(const std::string& path, uint32_t* size, std::string* digest) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  MD5_CTX ctx;
  std::vector<unsigned char> piece(64 * 1024);
  uint64_t total = 0;
  bool ok = true;
  for (;;) {
    ssize_t n = read(fd, piece.data(), piece.size());
    // An interrupted read is retried; zero bytes means end of file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    ctx.MD5Update(piece.data(), static_cast<unsigned>(n));
    total += static_cast<uint64_t>(n);
  }
  close(fd);
  // A failed read or a size above 32 bits leaves `size` and `digest` untouched.
  if (!ok || total > UINT32_MAX) return false;
  *size = static_cast<uint32_t>(total);
  *digest = FinishDigestText(&ctx);
  return true;
}
