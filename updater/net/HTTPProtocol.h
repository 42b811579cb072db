#ifndef HALYARD_NET_HTTPPROTOCOL_H
#define HALYARD_NET_HTTPPROTOCOL_H

#include <string>

// Response-header parser for one HTTP/1.1 reply. Bytes are fed as they are
// read until the header is complete; then the status and single header
// values can be read. Keys are given in lower case with their colon
// ("content-length:", "location:") and match only at the start of a header
// line, so "content-location:" is not taken for "location:".
class HTTPProtocol {
 public:
  HTTPProtocol() = default;

  // Appends `length` bytes. 0 once the header ("\r\n\r\n") is complete, with
  // `bodyOffset` = offset within *these* bytes where the body begins;
  // 5 while it is not; 6 for a header over 64 KiB, or one holding a NUL
  // byte or a CR or LF that is not part of a CRLF line end (such lines are
  // read differently by different parsers). Must not be called again after
  // it returned 0.
  int CheckProtocolIntegrity(const char* data, int length,
                             unsigned long* bodyOffset);
  // Status code of the reply's first line, which must read "HTTP/1.1",
  // one space and three digits (then a space and a reason, or the line
  // end). 0, or 5 (another version, or not such a line).
  int GetHTTPProtcolResult(int* status);
  // Copies the value of `key` (one separating space skipped, case kept) into
  // `out`, a zero-filled buffer of 256 bytes. 0, or 6 when the key or its
  // line end is missing or the value does not fit in 255 characters.
  int GetHTTPKeyInfo(const char* key, char* out);
  // Value of `key` as a decimal number of at most INT_MAX, digits only.
  // 0, 2 (null argument) or 6 (missing, malformed or too large).
  int GetHTTPDataLength(const char* key, int* length);
  // How the body is framed, read from every header line (RFC 9112 6.3):
  // "transfer-encoding: chunked" wins over "content-length:" (*chunked set,
  // *lengthKnown clear); otherwise a content length (*lengthKnown set,
  // *length) or neither. 0, or 6 for a header that cannot be framed
  // safely: a line without a colon or with a space in the field name, a
  // folded line, a malformed or too large length, two different lengths,
  // a transfer coding other than "chunked" alone, or two such fields.
  int GetBodyFraming(bool* lengthKnown, int* length, bool* chunked);
  // Value of `key` unchanged into `out` (256 bytes). 0, 2 or 6.
  int GetHTTPMoveURL(const char* key, char* out);

 private:
  std::string m_lowerHeader;  // lower-case header; raw bytes while gathering
  std::string m_header;       // header as received
  bool m_complete = false;
};

#endif
