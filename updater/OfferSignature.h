#ifndef HALYARD_OFFERSIGNATURE_H
#define HALYARD_OFFERSIGNATURE_H

// A publisher's signature over one offer, and the statement it signs.
//
// The file-check reply carries it in the string member "c_so_sig", placed
// before "ret" (a number ends the reply's walk):
//
//   "c_so_sig": "ed25519:SEQUENCE:SIGNATURE"
//
// SEQUENCE is the publisher's sequence number of the offer, decimal, 1 to
// 2^63-1, without sign or leading zeros; SIGNATURE is the 64-byte Ed25519
// signature as 128 hexadecimal digits (either case). The signature covers
// the statement below, never the reply's text, so a server may lay its
// JSON out as it likes.
//
// Statement (every integer big-endian, every text preceded by its length):
//   24 bytes  "halyard signed offer v1" and one 0x00 byte
//   4 + n     application version name (the app's own, from
//             InitUpdateModule), n bytes
//   4 + n     library name ("c_so_name")
//   4 + n     offered version ("c_so_update_ver")
//   8         sequence
//   8         payload size in bytes, as served (before any unpacking)
//   32        BLAKE2b digest of the payload as served, 32-byte output, no key
// Each text is at most 255 bytes. docs/updater.md has a worked example.

#include <stddef.h>
#include <stdint.h>

#include <string>

inline constexpr char kSignatureScheme[] = "ed25519:";
inline constexpr size_t kSignatureBytes = 64;
inline constexpr size_t kPayloadDigestBytes = 32;
// Longest "c_so_sig" value: scheme, 19 digits, ":", 128 digits.
inline constexpr size_t kMaxSignatureMember = 8 + 19 + 1 + 128;
extern const char kOfferStatementPrefix[24];

struct OfferSignature {
  uint64_t sequence = 0;
  unsigned char signature[kSignatureBytes] = {0};
};

// Reads a "c_so_sig" value of `length` bytes. False (and *out untouched)
// for anything but the exact form above.
bool ParseSignatureMember(const char* text, size_t length, OfferSignature* out);

// The member text of `sig` (lower-case hexadecimal).
std::string FormatSignatureMember(const OfferSignature& sig);

// The statement's bytes; false when a text is over 255 bytes.
bool BuildOfferStatement(const std::string& appVersion, const std::string& name,
                         const std::string& version, uint64_t sequence, uint64_t payloadSize,
                         const unsigned char digest[kPayloadDigestBytes], std::string* out);

#endif
