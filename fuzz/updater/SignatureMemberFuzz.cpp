// The "c_so_sig" member of a file-check reply: any text either parses and
// prints back as itself (up to the case of its hexadecimal digits) or is
// refused; the statement built from a parsed sequence keeps its layout.

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "OfferSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  OfferSignature sig;
  if (!ParseSignatureMember(text, size, &sig)) return 0;
  if (sig.sequence == 0 || sig.sequence > static_cast<uint64_t>(INT64_MAX)) __builtin_trap();
  std::string again = FormatSignatureMember(sig);
  if (again.size() != size || strncasecmp(again.data(), text, size) != 0) __builtin_trap();
  // The name and version of a reply are the texts around it in a fuzzed
  // reply; any split of the input must give a statement of the right size.
  unsigned char digest[kPayloadDigestBytes] = {0};
  size_t cut = size / 2 > 255 ? 255 : size / 2;
  std::string name(text, cut), version(text + cut, size - cut > 255 ? 255 : size - cut);
  std::string statement;
  if (!BuildOfferStatement("2.0", name, version, sig.sequence, size, digest, &statement)) {
    __builtin_trap();
  }
  if (statement.size() != 24 + 4 + 3 + 4 + name.size() + 4 + version.size() + 8 + 8 + 32) {
    __builtin_trap();
  }
  return 0;
}
