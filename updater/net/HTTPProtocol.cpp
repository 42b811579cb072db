#include "net/HTTPProtocol.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/NetErrors.h"

namespace {

const char kHeaderEnd[] = "\r\n\r\n";
const char kStatusVersion[] = "http/1.1";
// A header that grows past this without its terminator is refused rather
// than gathered without bound.
const size_t kMaxHeaderSize = 64 * 1024;

// A content length: decimal digits only (no sign, no spaces inside), at
// most INT_MAX.
bool ParseLength(const char* text, size_t length, int* out) {
  if (length == 0) return false;
  long long number = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    number = number * 10 + (text[i] - '0');
    if (number > INT_MAX) return false;
  }
  *out = static_cast<int>(number);
  return true;
}

int RefuseFraming(const char* why) {
  HalyardLog("http reply refused: %s", why);
  return NET_ERR_NO_VALUE;
}

}  // namespace

int HTTPProtocol::CheckProtocolIntegrity(const char* data, int length,
                                         unsigned long* bodyOffset) {
  if (m_complete) return NET_OK;
  size_t noted = m_lowerHeader.size();
  if (data != nullptr && length > 0) m_lowerHeader.append(data, static_cast<size_t>(length));

  // The terminator may straddle the previous read and this one.
  size_t from = noted >= 3 ? noted - 3 : 0;
  size_t end = m_lowerHeader.find(kHeaderEnd, from);
  if (end == std::string::npos) {
    if (m_lowerHeader.size() > kMaxHeaderSize) {
      HalyardLog("http header larger than %u bytes, refused", static_cast<unsigned>(kMaxHeaderSize));
      m_lowerHeader.clear();
      return NET_ERR_NO_VALUE;
    }
    return NET_ERR_HEADER_INCOMPLETE;
  }
  HalyardLog("\nrecv http:%s", m_lowerHeader.c_str());

  m_lowerHeader.resize(end + 4);
  for (size_t i = 0; i < end + 2; ++i) {
    char c = m_lowerHeader[i];
    bool bare = (c == '\r' && m_lowerHeader[i + 1] != '\n') ||
                (c == '\n' && (i == 0 || m_lowerHeader[i - 1] != '\r'));
    if (c == '\0' || bare) {
      HalyardLog("http header with a stray line end or NUL at %u, refused", static_cast<unsigned>(i));
      m_lowerHeader.clear();
      return NET_ERR_NO_VALUE;
    }
  }
  m_header = m_lowerHeader;
  for (char& c : m_lowerHeader) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  HalyardLog("\nhttp protocol:%s", m_lowerHeader.c_str());
  m_complete = true;

  if (bodyOffset != nullptr) *bodyOffset = static_cast<unsigned long>(end + 4 - noted);
  return NET_OK;
}

int HTTPProtocol::GetHTTPProtcolResult(int* status) {
  if (status == nullptr) return NET_ERR_ARGUMENT;
  // Only the first line is a status line: "http/1.1" elsewhere in the
  // header (inside a field value) says nothing about this reply.
  const size_t versionLength = sizeof(kStatusVersion) - 1;
  if (!m_complete || m_lowerHeader.compare(0, versionLength, kStatusVersion) != 0) {
    return NET_ERR_HEADER_INCOMPLETE;
  }
  const char* line = m_lowerHeader.c_str() + versionLength;
  // " ddd", then a space before the reason phrase or the line end.
  if (line[0] != ' ') return NET_ERR_HEADER_INCOMPLETE;
  int code = 0;
  for (int i = 1; i <= 3; ++i) {
    if (!isdigit(static_cast<unsigned char>(line[i]))) return NET_ERR_HEADER_INCOMPLETE;
    code = code * 10 + (line[i] - '0');
  }
  if (line[4] != ' ' && line[4] != '\r') return NET_ERR_HEADER_INCOMPLETE;
  // Not a status code: to a file download, status 0 would read as a piece
  // of data. Such a reply is not understood, like one of another version.
  if (code < 100) return NET_ERR_HEADER_INCOMPLETE;
  *status = code;
  HalyardLog("find http result %d", *status);
  return NET_OK;
}

int HTTPProtocol::GetHTTPKeyInfo(const char* key, char* out) {
  if (key == nullptr || out == nullptr) return NET_ERR_ARGUMENT;
  size_t keyLength = strlen(key);
  if (!m_complete || keyLength == 0) return NET_ERR_NO_VALUE;

  // Only a match at the start of a header line counts.
  size_t pos = 0;
  for (;;) {
    pos = m_lowerHeader.find(key, pos);
    if (pos == std::string::npos) return NET_ERR_NO_VALUE;
    if (pos >= 2 && m_lowerHeader[pos - 2] == '\r' && m_lowerHeader[pos - 1] == '\n') break;
    pos += 1;
  }
  size_t lineEnd = m_lowerHeader.find("\r\n", pos);
  if (lineEnd == std::string::npos) return NET_ERR_NO_VALUE;

  size_t start = pos + keyLength;
  while (start < lineEnd && (m_header[start] == ' ' || m_header[start] == '\t')) start++;
  size_t valueLength = lineEnd - start;
  if (valueLength >= static_cast<size_t>(g_MaxValueSize)) {
    HalyardLog("http value of %s too long (%u bytes), refused", key,
               static_cast<unsigned>(valueLength));
    return NET_ERR_NO_VALUE;
  }
  memcpy(out, m_header.data() + start, valueLength);
  out[valueLength] = '\0';
  HalyardLog("***Get Http Value: %s***", out);
  return NET_OK;
}

int HTTPProtocol::GetHTTPDataLength(const char* key, int* length) {
  if (key == nullptr || length == nullptr) return NET_ERR_ARGUMENT;
  char value[g_MaxValueSize] = {0};
  int rc = GetHTTPKeyInfo(key, value);
  if (rc != NET_OK) return rc;
  size_t n = strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t')) value[--n] = '\0';
  if (!ParseLength(value, n, length)) {
    HalyardLog("http value of %s is no length: %s", key, value);
    return NET_ERR_NO_VALUE;
  }
  return NET_OK;
}

int HTTPProtocol::GetBodyFraming(bool* lengthKnown, int* length, bool* chunked) {
  if (lengthKnown == nullptr || length == nullptr || chunked == nullptr) return NET_ERR_ARGUMENT;
  *lengthKnown = false;
  *chunked = false;
  *length = 0;
  if (!m_complete) return NET_ERR_NO_VALUE;
  bool haveLength = false;
  bool haveCoding = false;
  int found = 0;
  // Field lines run from after the status line to the empty line.
  size_t pos = m_lowerHeader.find("\r\n");
  if (pos == std::string::npos) return NET_ERR_NO_VALUE;
  pos += 2;
  for (;;) {
    size_t end = m_lowerHeader.find("\r\n", pos);
    if (end == std::string::npos || end == pos) break;
    const char* line = m_lowerHeader.data() + pos;
    size_t lineLength = end - pos;
    pos = end + 2;
    if (line[0] == ' ' || line[0] == '\t') return RefuseFraming("folded header line");
    const char* colon = static_cast<const char*>(memchr(line, ':', lineLength));
    if (colon == nullptr) return RefuseFraming("header line without a colon");
    size_t nameLength = static_cast<size_t>(colon - line);
    if (nameLength == 0 || memchr(line, ' ', nameLength) != nullptr ||
        memchr(line, '\t', nameLength) != nullptr) {
      return RefuseFraming("header field name with a space");
    }
    // The value without the spaces around it.
    const char* value = colon + 1;
    size_t valueLength = lineLength - nameLength - 1;
    while (valueLength > 0 && (value[0] == ' ' || value[0] == '\t')) ++value, --valueLength;
    while (valueLength > 0 && (value[valueLength - 1] == ' ' || value[valueLength - 1] == '\t')) {
      --valueLength;
    }
    std::string name(line, nameLength);
    if (name == "content-length") {
      int number = 0;
      if (!ParseLength(value, valueLength, &number)) return RefuseFraming("malformed content-length");
      if (haveLength && number != found) return RefuseFraming("two different content-lengths");
      haveLength = true;
      found = number;
    } else if (name == "transfer-encoding") {
      if (haveCoding) return RefuseFraming("two transfer-encoding fields");
      if (valueLength != 7 || memcmp(value, "chunked", 7) != 0) {
        return RefuseFraming("transfer coding other than chunked");
      }
      haveCoding = true;
    }
  }
  if (haveCoding) {
    // The chunked framing decides where the body ends; a length beside it
    // is ignored (RFC 9112 6.3).
    *chunked = true;
    return NET_OK;
  }
  *lengthKnown = haveLength;
  *length = found;
  return NET_OK;
}

int HTTPProtocol::GetHTTPMoveURL(const char* key, char* out) {
  if (key == nullptr || out == nullptr) return NET_ERR_ARGUMENT;
  return GetHTTPKeyInfo(key, out);
}
