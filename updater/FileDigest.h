#ifndef HALYARD_FILEDIGEST_H
#define HALYARD_FILEDIGEST_H

// MD5 digests in the text form the store and the update server use: 32
// upper-case hexadecimal digits.

#include <stdint.h>

#include <string>

class MD5_CTX;

// Finishes `ctx` (which starts over) and answers its digest as text.
std::string FinishDigestText(MD5_CTX* ctx);

// Size and digest of the file at `path`; false when it cannot be read or
// is 4 GiB or larger.
bool DigestOfFile(const std::string& path, uint32_t* size, std::string* digest);

#endif
