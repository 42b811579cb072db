#include "net/HTTPProtocol.h"

#include <ctype.h>
#include <errno.h>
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
  m_header = m_lowerHeader;
  for (char& c : m_lowerHeader) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  HalyardLog("\nhttp protocol:%s", m_lowerHeader.c_str());
  m_complete = true;

  if (bodyOffset != nullptr) *bodyOffset = static_cast<unsigned long>(end + 4 - noted);
  return NET_OK;
}

int HTTPProtocol::GetHTTPProtcolResult(int* status) {
  if (status == nullptr) return NET_ERR_ARGUMENT;
  size_t match = m_lowerHeader.find(kStatusVersion);
  if (!m_complete || match == std::string::npos) return NET_ERR_HEADER_INCOMPLETE;
  size_t start = match + 9;
  if (start >= m_lowerHeader.size()) return NET_ERR_HEADER_INCOMPLETE;
  // The code ends at the space before the reason phrase, or at the line
  // end when there is no reason phrase.
  size_t stop = m_lowerHeader.find_first_of(" \r", start);
  if (stop == std::string::npos) return NET_ERR_HEADER_INCOMPLETE;
  int code = atoi(m_lowerHeader.substr(start, stop - start).c_str());
  // Not a status code: to a file download, status 0 would read as a piece
  // of data. Such a reply is not understood, like one of another version.
  if (code < 100 || code > 999) return NET_ERR_HEADER_INCOMPLETE;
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
  // atoi with a range check: a number that does not fit an int is no length.
  errno = 0;
  long long number = strtoll(value, nullptr, 10);
  if (errno == ERANGE || number > INT_MAX || number < INT_MIN) {
    HalyardLog("http value of %s out of range: %s", key, value);
    return NET_ERR_NO_VALUE;
  }
  *length = static_cast<int>(number);
  return NET_OK;
}

int HTTPProtocol::GetHTTPMoveURL(const char* key, char* out) {
  if (key == nullptr || out == nullptr) return NET_ERR_ARGUMENT;
  return GetHTTPKeyInfo(key, out);
}
