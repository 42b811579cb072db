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
  // 5 while it is not. Must not be called again after it returned 0.
  int CheckProtocolIntegrity(const char* data, int length,
                             unsigned long* bodyOffset);
  // Status code of an "HTTP/1.1" status line. 0, or 5 (none found, or not
  // a number from 100 to 999).
  int GetHTTPProtcolResult(int* status);
  // Copies the value of `key` (one separating space skipped, case kept) into
  // `out`, a zero-filled buffer of 256 bytes. 0, or 6 when the key or its
  // line end is missing or the value does not fit in 255 characters.
  int GetHTTPKeyInfo(const char* key, char* out);
  // Value of `key` through atoi. 0, 2 (null argument) or 6.
  int GetHTTPDataLength(const char* key, int* length);
  // Value of `key` unchanged into `out` (256 bytes). 0, 2 or 6.
  int GetHTTPMoveURL(const char* key, char* out);

  bool IsComplete() const { return m_complete; }

 private:
  std::string m_lowerHeader;  // lower-case header; raw bytes while gathering
  std::string m_header;       // header as received
  bool m_complete = false;
};

#endif
