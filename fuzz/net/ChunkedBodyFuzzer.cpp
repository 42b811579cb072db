// The chunked-body decoder over arbitrary bytes. Fed in pieces of changing
// size it must reach the verdict and content it reaches when fed all at
// once; the whole-message form must agree with it (and refuse bytes after
// the end); every prefix of a complete body is cut short; the content never
// exceeds the input.

#include <stdint.h>

#include <string>

#include "net/ChunkedBody.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  int length = static_cast<int>(size);

  ChunkedDecoder once;
  std::string content;
  int used = 0;
  ChunkedResult whole = once.Feed(text, length, &content, &used);
  if (content.size() > size || used < 0 || used > length) __builtin_trap();
  if (whole == kChunkedCutShort && used != length) __builtin_trap();

  // Piece sizes taken from the input itself, so the fuzzer explores splits.
  ChunkedDecoder decoder;
  std::string streamed;
  ChunkedResult fed = kChunkedCutShort;
  for (int at = 0, piece = 1; at < length; at += piece) {
    piece = static_cast<unsigned char>(text[at]) % 13 + 1;
    int n = length - at < piece ? length - at : piece;
    fed = decoder.Feed(text + at, n, &streamed);
  }
  if (length > 0 && (fed != whole || streamed != content)) __builtin_trap();

  std::string walked;
  ChunkedResult message = WalkChunkedBody(text, length, &walked);
  ChunkedResult expected = whole == kChunkedComplete && used != length ? kChunkedMalformed : whole;
  if (length > 0 && message != expected) __builtin_trap();
  if (message == kChunkedComplete) {
    if (walked != content) __builtin_trap();
    if (WalkChunkedBody(text, length - 1, nullptr) != kChunkedCutShort) __builtin_trap();
    if (WalkChunkedBody(text, length / 2, nullptr) != kChunkedCutShort) __builtin_trap();
  }
  if (message == kChunkedCutShort && length > 1 &&
      WalkChunkedBody(text, length - 1, nullptr) != kChunkedCutShort) {
    __builtin_trap();
  }
  return 0;
}
