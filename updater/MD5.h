#ifndef HALYARD_MD5_H
#define HALYARD_MD5_H

#include <stdint.h>

// Incremental MD5 digest (RFC 1321). Feed the data in pieces of any size
// with MD5Update; MD5Final writes the 16-byte digest and starts a fresh
// digest, so the object can be reused at once.
class MD5_CTX {
 public:
  MD5_CTX();  // calls MD5Init
  virtual ~MD5_CTX();

  // Starts a new digest.
  void MD5Init();
  // Adds `length` bytes.
  void MD5Update(const unsigned char* data, unsigned length);
  // Finishes the digest into `digest` (16 bytes) and re-initialises.
  void MD5Final(unsigned char digest[16]);

 private:
  static void MD5Transform(uint32_t state[4], const unsigned char block[64]);
  static void Encode(unsigned char* output, const uint32_t* input, unsigned length);
  static void Decode(uint32_t* output, const unsigned char* input, unsigned length);
  static void MD5_memcpy(unsigned char* output, const unsigned char* input, unsigned length);
  static void MD5_memset(unsigned char* output, int value, unsigned length);

  uint32_t state[4];
  uint32_t count[2];  // number of bits, modulo 2^64 (low word first)
  unsigned char buffer[64];
  unsigned char PADDING[64];
};

#endif
