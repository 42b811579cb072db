// MD5 against the RFC 1321 test suite and, when available, OpenSSL's MD5 on
// random data fed in random pieces.

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "MD5.h"

#ifdef HAVE_OPENSSL_MD5
#include <openssl/evp.h>
#endif

namespace {

// Lowercase hex of the 16 digest bytes. Each snprintf of size 3 writes two digits and a NUL; the
// final NUL at text[32] is left out of the string.
std::string Hex(const unsigned char digest[16]) {
  char text[33];
  for (int i = 0; i < 16; i++) snprintf(text + 2 * i, 3, "%02x", digest[i]);
  return std::string(text, 32);
}

// One update, then the final. The same context is reused across calls, which relies on MD5Final
// leaving it ready for new data.
std::string Digest(MD5_CTX* ctx, const std::string& data) {
  ctx->MD5Update(reinterpret_cast<const unsigned char*>(data.data()),
                 static_cast<unsigned>(data.size()));
  unsigned char digest[16];
  ctx->MD5Final(digest);
  return Hex(digest);
}

TEST(MD5Test, Rfc1321Suite) {
  const struct {
    const char* input;
    const char* digest;
  } kSuite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  // One context for the whole suite: each final leaves it ready for the next.
  MD5_CTX ctx;
  for (const auto& entry : kSuite) EXPECT_EQ(entry.digest, Digest(&ctx, entry.input)) << entry.input;
}

#ifdef HAVE_OPENSSL_MD5
std::string OpenSSLDigest(const std::string& data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // The one-shot OpenSSL digest serves as the reference; Hex reads only the first 16 bytes.
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return Hex(digest);
}

TEST(MD5Test, RandomDataInRandomPiecesMatchesOpenSSL) {
  // A fixed seed makes the lengths, data and piece sizes repeat on every run, so a failing length
  // can be reproduced.
  std::mt19937 random(20261208);
  MD5_CTX ctx;
  // Lengths around the 55/56/64-byte padding boundaries and larger ones.
  std::vector<size_t> lengths = {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096, 100000};
  // Adds twelve lengths below 300000, drawn from the seeded generator.
  for (int i = 0; i < 12; i++) lengths.push_back(random() % 300000);
  for (size_t length : lengths) {
    std::string data(length, '\0');
    for (char& c : data) c = static_cast<char>(random());
    size_t done = 0;
    while (done < length) {
      // Pieces run from 0 to 4999 bytes, so empty updates occur too. The min keeps the last piece
      // inside the data.
      size_t piece = std::min<size_t>(length - done, random() % 5000);
      ctx.MD5Update(reinterpret_cast<const unsigned char*>(data.data() + done),
                    static_cast<unsigned>(piece));
      done += piece;
    }
    unsigned char digest[16];
    // Finalized only after all pieces; the context then carries on to the next length.
    ctx.MD5Final(digest);
    EXPECT_EQ(OpenSSLDigest(data), Hex(digest)) << "length " << length;
  }
}
#endif

}  // namespace
