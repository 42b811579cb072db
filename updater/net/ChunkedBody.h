#ifndef HALYARD_NET_CHUNKEDBODY_H
#define HALYARD_NET_CHUNKEDBODY_H

// Walking an HTTP body in chunked transfer coding. The engine uses it to
// tell a real end of a chunked body from content that merely ends with the
// "0\r\n\r\n" end marker at a read boundary; the update flow uses it to take
// a download's content out of the framing the engine hands over.

#include <string>

enum ChunkedResult {
  kChunkedComplete = 0,   // a whole chunked body, nothing after it
  kChunkedCutShort = 1,   // well-formed so far, but not finished
  kChunkedMalformed = 2,  // not chunked framing, or bytes after the end
};

// Walks the chunked body `data` (`length` bytes): chunk-size lines in
// hexadecimal (extensions after ";" ignored), each chunk followed by "\r\n",
// a last chunk of size 0, optional trailer lines and the final empty line.
// When `out` is given the chunks' content is appended to it (complete
// only when the result is kChunkedComplete).
ChunkedResult WalkChunkedBody(const char* data, int length, std::string* out);

#endif
