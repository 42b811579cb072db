// The reply-header parser: completion across reads, the status line, and
// single header values with their bounds.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "net/HTTPProtocol.h"

namespace {

// Returns 5 while the header is incomplete and 0 once the blank line arrives, with *offset then
// set to where the body starts in this read. It returns 6 when the header is refused.
int Feed(HTTPProtocol* p, const std::string& bytes, unsigned long* offset) {
  return p->CheckProtocolIntegrity(bytes.data(), static_cast<int>(bytes.size()), offset);
}

// Parses a header that must be complete in one read. A failed EXPECT is recorded, but the parser
// is still returned so the caller's query runs.
HTTPProtocol Parsed(const std::string& header) {
  HTTPProtocol p;
  unsigned long offset = 0;
  EXPECT_EQ(0, Feed(&p, header, &offset));
  return p;
}

TEST(HTTPProtocolTest, HeaderSplitAcrossReadsGivesOffsetInLatestRead) {
  HTTPProtocol p;
  // Starts at a junk value; only the read that completes the header sets it.
  unsigned long offset = 99;
  EXPECT_EQ(5, Feed(&p, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n", &offset));
  EXPECT_EQ(5, Feed(&p, "X: y\r\n\r", &offset));
  // The terminator straddles the two reads.
  ASSERT_EQ(0, Feed(&p, "\nbody", &offset));
  // The offset counts from the start of the latest read, "\nbody", not from the start of the
  // header: the body begins after that one "\n".
  EXPECT_EQ(1u, offset);
  int length = 0;
  EXPECT_EQ(0, p.GetHTTPDataLength("content-length:", &length));
  EXPECT_EQ(4, length);

  HTTPProtocol whole;
  std::string header = "HTTP/1.1 200 OK\r\n\r\n";
  ASSERT_EQ(0, Feed(&whole, header + "abc", &offset));
  // When header and body share one read, the offset is the header's length, 19 bytes.
  EXPECT_EQ(header.size(), offset);
}

TEST(HTTPProtocolTest, StatusOnlyFromVersionOnePointOne) {
  int status = 0;
  EXPECT_EQ(0, Parsed("HTTP/1.1 200 OK\r\n\r\n").GetHTTPProtcolResult(&status));
  EXPECT_EQ(200, status);
  EXPECT_EQ(0, Parsed("HTTP/1.1 404 Not Found\r\nServer: x\r\n\r\n").GetHTTPProtcolResult(&status));
  EXPECT_EQ(404, status);
  EXPECT_EQ(0, Parsed("HTTP/1.1 204\r\nServer: x y\r\n\r\n").GetHTTPProtcolResult(&status));
  EXPECT_EQ(204, status);
  // Only "HTTP/1.1" is taken as the version. A missing or signed status also gives 5.
  EXPECT_EQ(5, Parsed("HTTP/1.0 200 OK\r\n\r\n").GetHTTPProtcolResult(&status));
  EXPECT_EQ(5, Parsed("HTTP/1.1 OK\r\n\r\n").GetHTTPProtcolResult(&status));
  EXPECT_EQ(5, Parsed("HTTP/1.1 -200 OK\r\n\r\n").GetHTTPProtcolResult(&status));
  HTTPProtocol incomplete;
  unsigned long offset = 0;
  Feed(&incomplete, "HTTP/1.1 200 OK\r\n", &offset);
  // The status is refused until the header is complete.
  EXPECT_EQ(5, incomplete.GetHTTPProtcolResult(&status));
  // Only the first line counts: a field value that looks like a status
  // line says nothing.
  EXPECT_EQ(0, Parsed("HTTP/1.1 200 OK\r\nX-Note: HTTP/1.1 302 Found\r\n\r\n")
                   .GetHTTPProtcolResult(&status));
  EXPECT_EQ(200, status);
  EXPECT_EQ(5, Parsed("X-Note: HTTP/1.1 302 Found\r\n\r\n").GetHTTPProtcolResult(&status));
  // A four-digit status is refused rather than read as 2000 or cut to 200.
  EXPECT_EQ(5, Parsed("HTTP/1.1 2000 OK\r\n\r\n").GetHTTPProtcolResult(&status));
}

struct Framing {
  int rc = -1;
  bool lengthKnown = false;
  bool chunked = false;
  int length = -1;
};

// Wraps the fields in a 200 status line and the closing blank line. Outputs start at -1 and false,
// so an output left unwritten stays visible.
Framing FramingOf(const std::string& fields) {
  HTTPProtocol p = Parsed("HTTP/1.1 200 OK\r\n" + fields + "\r\n");
  Framing f;
  f.rc = p.GetBodyFraming(&f.lengthKnown, &f.length, &f.chunked);
  return f;
}

// Every header line is read; what another parser could frame differently
// is refused (6) rather than guessed.
TEST(HTTPProtocolTest, BodyFramingIsReadWholeOrRefused) {
  // The X- prefix must not match, case is ignored, and the spaces around 12 are trimmed.
  Framing f = FramingOf("X-Content-Length: 9\r\ncontent-LENGTH:  12 \r\nServer: s\r\n");
  EXPECT_EQ(0, f.rc);
  EXPECT_TRUE(f.lengthKnown);
  EXPECT_EQ(12, f.length);
  // Repeating an identical length is accepted; differing lengths are refused below.
  f = FramingOf("Content-Length: 5\r\nContent-Length: 5\r\n");
  EXPECT_EQ(0, f.rc);
  EXPECT_EQ(5, f.length);
  f = FramingOf("X: y\r\n");
  EXPECT_EQ(0, f.rc);
  EXPECT_FALSE(f.lengthKnown);
  EXPECT_FALSE(f.chunked);
  // Chunked framing wins over a length beside it, in either order.
  for (const char* both : {"Content-Length: 3\r\nTransfer-Encoding: Chunked\r\n",
                           "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n"}) {
    f = FramingOf(both);
    EXPECT_EQ(0, f.rc) << both;
    EXPECT_TRUE(f.chunked) << both;
    EXPECT_FALSE(f.lengthKnown) << both;
  }
  for (const char* bad : {"Content-Length: abc\r\n", "Content-Length:\r\n",
                          "Content-Length: -1\r\n", "Content-Length: +5\r\n",
                          "Content-Length: 5 5\r\n", "Content-Length: 5, 5\r\n",
                          "Content-Length: 2147483648\r\n",
                          "Content-Length: 5\r\nContent-Length: 6\r\n",
                          "Content-Length : 5\r\n", "Content-Length: 5\r\n 6\r\n",
                          "No colon here\r\n", "Transfer-Encoding: gzip, chunked\r\n",
                          "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n"}) {
    // Refused cases: non-digits, an empty value, a signed value, two values, a list, 2147483648
    // (one past INT_MAX), a space before the colon, a folded continuation line, a line with no
    // colon, chunked not alone, and Transfer-Encoding twice.
    EXPECT_EQ(6, FramingOf(bad).rc) << bad;
  }
  // Line ends other than CRLF, and NUL bytes, end the header's use.
  HTTPProtocol p;
  unsigned long offset = 0;
  // Refused while feeding, so no query method ever sees this header.
  EXPECT_EQ(6, Feed(&p, "HTTP/1.1 200 OK\r\nX: a\nContent-Length: 1\r\n\r\n", &offset));
  HTTPProtocol q;
  // The explicit length 27 keeps the embedded NUL inside the string instead of ending it there.
  EXPECT_EQ(6, Feed(&q, std::string("HTTP/1.1 200 OK\r\nX: a\0b\r\n\r\n", 27), &offset));
}

TEST(HTTPProtocolTest, ValuesAreFoundCaseBlindAndReturnedAsSent) {
  HTTPProtocol p = Parsed(
      "HTTP/1.1 302 Found\r\nX-Content-Length: 1\r\nContent-Location: /wrong\r\n"
      "CoNtEnT-LeNgTh: 1234\r\nLocation: http://Host.Example/Path/File.SO?A=B\r\n"
      "Tight:value\r\n\r\n");
  int length = 0;
  // Matches CoNtEnT-LeNgTh and skips X-Content-Length, which merely contains the name.
  EXPECT_EQ(0, p.GetHTTPDataLength("content-length:", &length));
  EXPECT_EQ(1234, length);
  char out[256] = {0};
  // "location:" matches Location, not Content-Location, and the value keeps its case.
  EXPECT_EQ(0, p.GetHTTPMoveURL("location:", out));
  EXPECT_STREQ("http://Host.Example/Path/File.SO?A=B", out);
  std::memset(out, 0, sizeof(out));
  // A value with no space after the colon is still found.
  EXPECT_EQ(0, p.GetHTTPKeyInfo("tight:", out));
  EXPECT_STREQ("value", out);
  EXPECT_EQ(6, p.GetHTTPKeyInfo("etag:", out));
  HTTPProtocol huge = Parsed("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n");
  // 99999999999 is past int range, so it is refused rather than wrapped.
  EXPECT_EQ(6, huge.GetHTTPDataLength("content-length:", &length));
  EXPECT_EQ(2, p.GetHTTPDataLength(nullptr, &length));
  EXPECT_EQ(2, p.GetHTTPMoveURL("location:", nullptr));
}

TEST(HTTPProtocolTest, ValueLongerThanBufferIsRefusedNotOverflowed) {
  char out[300];
  // Filled with 'Z' so that any write past the first 256 bytes shows at out[256].
  std::memset(out, 'Z', sizeof(out));
  std::string longest(255, 'a');
  HTTPProtocol fits = Parsed("HTTP/1.1 302 Found\r\nLocation: " + longest + "\r\n\r\n");
  std::memset(out, 0, 256);
  // 255 characters plus the terminator fill exactly 256 bytes, so out[256] keeps its 'Z'.
  EXPECT_EQ(0, fits.GetHTTPMoveURL("location:", out));
  EXPECT_EQ(longest, std::string(out));
  EXPECT_EQ('Z', out[256]);

  HTTPProtocol tooLong =
      Parsed("HTTP/1.1 302 Found\r\nLocation: " + std::string(256, 'b') + "\r\n\r\n");
  std::memset(out, 0, 256);
  // 256 characters would need 257 bytes, so the value is refused and nothing is written past the
  // buffer.
  EXPECT_EQ(6, tooLong.GetHTTPMoveURL("location:", out));
  EXPECT_EQ('Z', out[256]);
}

TEST(HTTPProtocolTest, EndlessHeaderIsRefused) {
  HTTPProtocol p;
  unsigned long offset = 0;
  std::string chunk(4096, 'h');
  int rc = 5;
  // Feeds 4096-byte reads with no line end until the parser stops returning 5. The loop is capped
  // at 40 reads (160 KiB), so a parser that never refuses makes the test fail with 5 instead of
  // hanging.
  for (int i = 0; i < 40 && rc == 5; i++) rc = Feed(&p, chunk, &offset);
  EXPECT_EQ(6, rc);
}

}  // namespace
