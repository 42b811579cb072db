// The chunked-body walker over arbitrary bytes: its verdict must agree with
// itself on every prefix (a prefix of a complete body is cut short), and the
// content it gives never exceeds the input. The read-by-read decoder, fed
// the same bytes in pieces of changing size, must reach the same verdict and
// content (bytes after the end are ignored by the decoder, refused by the
// walker).

#include <stdint.h>

#include <string>

#include "net/ChunkedBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  int length = static_cast<int>(size);
  std::string content;
  ChunkedResult whole = WalkChunkedBody(text, length, &content);
  if (content.size() > size) __builtin_trap();
  if (whole == kChunkedComplete && length > 0) {
    if (WalkChunkedBody(text, length - 1, nullptr) != kChunkedCutShort) __builtin_trap();
    if (WalkChunkedBody(text, length / 2, nullptr) != kChunkedCutShort) __builtin_trap();
  }
  ChunkedDecoder decoder;
  std::string streamed;
  ChunkedResult fed = kChunkedCutShort;
  for (int at = 0, piece = 1; at < length; at += piece, piece = piece % 13 + 1) {
    int n = length - at < piece ? length - at : piece;
    fed = decoder.Feed(text + at, n, &streamed);
  }
  if (whole == kChunkedComplete && (fed != kChunkedComplete || streamed != content)) {
    __builtin_trap();
  }
  if (whole == kChunkedCutShort && fed != kChunkedCutShort) __builtin_trap();
  if (whole == kChunkedMalformed && fed == kChunkedCutShort) __builtin_trap();
  if (whole == kChunkedCutShort && length > 1 &&
      WalkChunkedBody(text, length - 1, nullptr) != kChunkedCutShort) {
    __builtin_trap();
  }
  return 0;
}
