#ifndef HALYARD_NET_CHUNKEDBODY_H
#define HALYARD_NET_CHUNKEDBODY_H

// Walking an HTTP body in chunked transfer coding. The engine uses it to
// tell a real end of a chunked body from content that merely ends with the
// "0\r\n\r\n" end marker at a read boundary, and to take a chunked download
// apart read by read; the update flow uses it to take a download's content
// out of framing the engine hands over whole.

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

// The same walk done read by read, keeping only a few bytes of state, so a
// chunked body of any size can be taken apart as it arrives. Fed the pieces
// of a body it reaches the verdicts WalkChunkedBody gives for the whole,
// except that bytes after the end are ignored instead of refused.
class ChunkedDecoder {
 public:
  // Feeds the next `length` bytes; the chunk content among them is appended
  // to `content`. kChunkedCutShort while more is expected, kChunkedComplete
  // once the body has ended (then and afterwards), kChunkedMalformed for
  // bytes that are not chunked framing (then and afterwards).
  ChunkedResult Feed(const char* data, int length, std::string* content);

 private:
  enum State {
    kSize,         // chunk-size digits
    kSizeLf,       // "\n" after the size
    kExtension,    // after ";" up to the line end
    kExtensionLf,  // "\r" seen in an extension
    kData,         // chunk content
    kDataCr,       // "\r" after the content
    kDataLf,       // "\n" after the content
    kLineStart,    // start of a trailer line or of the final empty line
    kFinalLf,      // "\r" at the start of a line
    kTrailer,      // inside a trailer line
    kTrailerLf,    // "\r" seen in a trailer line
    kDone,
    kBad,
  };
  State state_ = kSize;
  long size_ = 0;  // chunk size being read, then content still to come
  bool digits_ = false;
};

#endif
