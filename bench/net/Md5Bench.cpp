// MD5 throughput of MD5_CTX against OpenSSL's MD5 on the same 64 MiB, fed in
// 4096-byte pieces as downloads arrive.

#include <openssl/evp.h>
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <random>
#include <vector>

#include "MD5.h"

namespace {

// 64 MiB in 4096-byte pieces is 16384 updates per hash. kSize is an exact multiple of kPiece, so
// there is no short last piece.
const size_t kSize = 64u << 20;
const size_t kPiece = 4096;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main() {
  std::vector<unsigned char> data(kSize);
  // A fixed seed gives the same input on every run.
  std::mt19937 random(1);
  for (unsigned char& c : data) c = static_cast<unsigned char>(random());

  double best_ours = 1e9, best_ssl = 1e9;
  unsigned char ours[16], ssl[16];
  for (int round = 0; round < 3; round++) {
    auto start = std::chrono::steady_clock::now();
    MD5_CTX ctx;
    // A new context each round hashes the full input from scratch, and the timing includes
    // finalisation.
    for (size_t done = 0; done < kSize; done += kPiece) ctx.MD5Update(&data[done], kPiece);
    ctx.MD5Final(ours);
    double t = Seconds(start);
    if (t < best_ours) best_ours = t;

    start = std::chrono::steady_clock::now();
    EVP_MD_CTX* evp = EVP_MD_CTX_new();
    EVP_DigestInit_ex(evp, EVP_md5(), nullptr);
    for (size_t done = 0; done < kSize; done += kPiece) EVP_DigestUpdate(evp, &data[done], kPiece);
    unsigned int length = 0;
    EVP_DigestFinal_ex(evp, ssl, &length);
    EVP_MD_CTX_free(evp);
    t = Seconds(start);
    if (t < best_ssl) best_ssl = t;
  }
  double mib = static_cast<double>(kSize) / (1 << 20);
  printf("md5 64 MiB in 4 KiB pieces (best of 3)\n");
  printf("  MD5_CTX : %8.1f MiB/s\n", mib / best_ours);
  printf("  OpenSSL : %8.1f MiB/s\n", mib / best_ssl);
  // best_ssl / best_ours is MD5_CTX throughput over OpenSSL's; 0.2 s against 0.1 s prints 0.50.
  printf("  ratio   : %8.2f (MD5_CTX / OpenSSL throughput)\n", best_ssl / best_ours);
  printf("  digests %s\n", memcmp(ours, ssl, 16) == 0 ? "match" : "DIFFER");
  // Exit status 1 when the digests differ, so a wrong MD5_CTX result fails the run even after the
  // timings are printed.
  return memcmp(ours, ssl, 16) == 0 ? 0 : 1;
}
