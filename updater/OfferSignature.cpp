/*
 * Encodes and decodes the "c_so_sig" member text and builds the byte statement a publisher signs.
 * ParseSignatureMember and FormatSignatureMember mirror each other on well-formed members, apart
 * from hexadecimal case. BuildOfferStatement lays out its fields with two local helpers: PutBE
 * writes big-endian integers and PutText writes length-prefixed texts.
 */
#include "OfferSignature.h"

#include <string.h>

#include "net/HexDigit.h"

// Twenty-three characters plus the terminating NUL fill all 24 bytes, and the statement copies
// that NUL as well.
const char kOfferStatementPrefix[24] = "halyard signed offer v1";

namespace {

// Writes the low `bytes` bytes of v, most significant first: v = 300 with 4 bytes gives 00 00 01
// 2C.
void PutBE(std::string* out, uint64_t v, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

bool PutText(std::string* out, const std::string& text) {
  if (text.size() > 255) return false;
  PutBE(out, text.size(), 4);
  out->append(text);
  return true;
}

}  // namespace

bool ParseSignatureMember(const char* text, size_t length, OfferSignature* out) {
  const size_t schemeLength = strlen(kSignatureScheme);
  if (text == nullptr || length > kMaxSignatureMember || length < schemeLength ||
      memcmp(text, kSignatureScheme, schemeLength) != 0) {
    return false;
  }
  const char* p = text + schemeLength;
  const char* end = text + length;
  // Sequence: 1 to 19 digits, no leading zero, at most 2^63-1.
  const char* digits = p;
  uint64_t sequence = 0;
  while (p < end && *p >= '0' && *p <= '9') {
    // A twentieth digit is refused before it is added, so the value stays below 10^19 and cannot
    // wrap uint64_t. The INT64_MAX check below then bounds it.
    if (p - digits == 19) return false;
    sequence = sequence * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  }
  size_t n = static_cast<size_t>(p - digits);
  if (n == 0 || (n > 1 && digits[0] == '0') || sequence == 0 ||
      sequence > static_cast<uint64_t>(INT64_MAX)) {
    return false;
  }
  if (p == end || *p != ':') return false;
  ++p;
  // Exactly 128 hexadecimal digits must remain after the colon, with nothing following them.
  if (static_cast<size_t>(end - p) != 2 * kSignatureBytes) return false;
  OfferSignature sig;
  sig.sequence = sequence;
  for (size_t i = 0; i < kSignatureBytes; ++i) {
    int hi = HexValue(p[2 * i]);
    int lo = HexValue(p[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    // The result is built in a local copy and stored only after every digit pair decodes, so a
    // failure leaves *out untouched.
    sig.signature[i] = static_cast<unsigned char>(hi << 4 | lo);
  }
  *out = sig;
  return true;
}

std::string FormatSignatureMember(const OfferSignature& sig) {
  static const char kHex[] = "0123456789abcdef";
  std::string out = kSignatureScheme + std::to_string(sig.sequence) + ":";
  for (unsigned char b : sig.signature) {
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0f]);
  }
  return out;
}

bool BuildOfferStatement(const std::string& appVersion, const std::string& name,
                         const std::string& version, uint64_t sequence, uint64_t payloadSize,
                         const unsigned char digest[kPayloadDigestBytes], std::string* out) {
  // The statement is built in a local string and swapped into *out only on success, so a too-long
  // text leaves *out as it was. With texts of 3, 3 and 1 bytes the statement is 24 + 7 + 7 + 5 + 8
  // + 8 + 32 = 91 bytes.
  std::string s(kOfferStatementPrefix, sizeof(kOfferStatementPrefix));
  if (!PutText(&s, appVersion) || !PutText(&s, name) || !PutText(&s, version)) return false;
  PutBE(&s, sequence, 8);
  PutBE(&s, payloadSize, 8);
  s.append(reinterpret_cast<const char*>(digest), kPayloadDigestBytes);
  out->swap(s);
  return true;
}
