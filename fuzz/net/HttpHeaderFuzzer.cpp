// Feeds arbitrary reply bytes, cut into reads at arbitrary points, to the
// reply-header parser, then reads the status and the values the engine uses.

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "net/Globals.h"
#include "net/HTTPProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the read size (1..256 bytes).
  size_t piece = static_cast<size_t>(data[0]) + 1;
  data++;
  size--;

  HTTPProtocol parser;
  size_t done = 0;
  int rc = 5;
  unsigned long offset = 0;
  while (done < size && rc == 5) {
    size_t n = size - done < piece ? size - done : piece;
    offset = 0;
    rc = parser.CheckProtocolIntegrity(reinterpret_cast<const char*>(data + done),
                                       static_cast<int>(n), &offset);
    if (rc == 0 && offset > n) __builtin_trap();  // body offset outside this read
    done += n;
  }
  if (rc != 0) return 0;

  int status = 0;
  parser.GetHTTPProtcolResult(&status);
  int length = 0;
  int lengthRc = parser.GetHTTPDataLength("content-length:", &length);
  // The framing read from every line agrees with the single values: a
  // length is the first field's (when that one can be read at all), and
  // without framing fields neither field is there.
  bool lengthKnown = false;
  bool chunked = false;
  int framed = -1;
  if (parser.GetBodyFraming(&lengthKnown, &framed, &chunked) == 0) {
    if (lengthKnown && chunked) __builtin_trap();
    if (lengthKnown && (framed < 0 || (lengthRc == 0 && framed != length))) __builtin_trap();
    char coding[g_MaxValueSize] = {0};
    bool hasCoding = parser.GetHTTPKeyInfo("transfer-encoding:", coding) == 0;
    if (!chunked && hasCoding) __builtin_trap();
    if (!lengthKnown && !chunked && lengthRc == 0) __builtin_trap();
  }
  // Guard bytes after the 256-byte buffer catch a value written too long.
  char out[g_MaxValueSize + 16];
  memset(out, 0, g_MaxValueSize);
  memset(out + g_MaxValueSize, 0x5A, 16);
  if (parser.GetHTTPMoveURL("location:", out) == 0 && strlen(out) >= g_MaxValueSize) {
    __builtin_trap();
  }
  for (int i = 0; i < 16; i++) {
    if (out[g_MaxValueSize + i] != 0x5A) __builtin_trap();
  }
  return 0;
}
