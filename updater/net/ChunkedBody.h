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

// Takes a chunked body apart as it arrives, read by read, keeping only a
// few bytes of state, so a body of any size can be decoded: chunk-size lines
// in hexadecimal (extensions after ";", " " or "\t" ignored), each chunk
// followed by "\r\n", a last chunk of size 0, optional trailer lines and
// the final empty line. The verdict for a body does not depend on how it is
// split into reads.
class ChunkedDecoder {
 public:
  // Feeds the next `length` bytes; the chunk content among them is appended
  // to `content` (when given). kChunkedCutShort while more is expected,
  // kChunkedComplete once the body has ended (then and afterwards),
  // kChunkedMalformed for bytes that are not chunked framing (then and
  // afterwards). Bytes after the end are not looked at; when `used` is given
  // it receives how many of these bytes were looked at (all of them while
  // the result is kChunkedCutShort).
  ChunkedResult Feed(const char* data, int length, std::string* content, int* used = nullptr);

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

// Decodes the whole chunked body `data` (`length` bytes) at once, as a
// message reply arrives: kChunkedComplete only when the body ends exactly at
// its last byte (bytes after the end are kChunkedMalformed). When `out` is
// given the chunks' content is appended to it (complete only when the
// result is kChunkedComplete).
ChunkedResult WalkChunkedBody(const char* data, int length, std::string* out);

#endif
