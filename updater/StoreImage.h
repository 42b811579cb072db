#ifndef HALYARD_STOREIMAGE_H
#define HALYARD_STOREIMAGE_H

// Byte layout of "fileDesc.dat". All integers are 32-bit little-endian and
// texts carry no terminator:
//
//   0   "ZPLT"
//   4   total length of the file, these eight bytes included
//   8   updater version
//   12  application version name, 128 bytes NUL-padded
//   140 application version build
//   144 record count
//   148 records: name length + name, size, pending, installed, 32-byte
//       digest, version length + version, bad-version count, then each bad
//       version as length + text
//   then, only when some record holds the sequence of a signed offer (a
//   build with publisher keys): "HSEQ" and one 64-bit little-endian
//   sequence per record, in record order. Readers that do not know it stop
//   after the records and never see it; a store without it is read with
//   every sequence 0, so a store written without keys is the same bytes as
//   ever and a build with keys starts from one.
//
// The whole image is at most 4096 bytes and every text at most 255 bytes;
// the writer refuses anything larger and the reader treats it as unusable.

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "LocalConfigDesc.h"

extern const char g_ResConfigFileTag[];
constexpr int g_ResConfigFileTagLength = 4;
constexpr size_t kStoreHeaderSize = 148;
constexpr size_t kStoreMaxSize = 4096;
constexpr size_t kStoreMaxText = 255;
extern const char g_SequenceTrailerTag[];

// Result of ReadStoreImage for an image that is not used (it runs past its
// stated length, states an absurd length or holds an over-long text). Not a
// failure of start-up, so it is never passed up as a result code.
constexpr int kStoreUnusable = -1;

// Reads a whole store file. `desc` carries the current application version
// name and build; on success its records are appended. Returns 0, 18 when
// the file is shorter than its tag and length or than the length it states,
// 29 bad tag, 41 other updater version, 42 other application version or
// build (both logged), or kStoreUnusable. Records are only added on success.
int ReadStoreImage(const unsigned char* data, size_t size, LocalConfigDesc* desc);

// Encodes header and records of `desc` into `image`. Returns 0, or 16 when
// the image would exceed 4096 bytes or a text exceeds 255 bytes.
int EncodeStoreImage(const LocalConfigDesc& desc, std::string* image);

#endif
