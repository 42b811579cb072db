// Chunked bodies as the engine gathers them: whole, framing included, and
// possibly cut at any read boundary.

#include <gtest/gtest.h>

#include <string>

#include "net/ChunkedBody.h"

namespace {

ChunkedResult Walk(const std::string& body, std::string* out = nullptr) {
  if (out != nullptr) out->clear();
  return WalkChunkedBody(body.data(), static_cast<int>(body.size()), out);
}

TEST(ChunkedBodyTest, WellFormedBodiesGiveTheirContent) {
  std::string out;
  EXPECT_EQ(kChunkedComplete, Walk("5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n", &out));
  EXPECT_EQ("hello world", out);
  // Upper- and lower-case sizes, leading zeros, extensions, trailers, and
  // content that looks like framing.
  EXPECT_EQ(kChunkedComplete,
            Walk("0A;name=v\r\n0123456789\r\n007\r\n\r\n0\r\n\r\n\r\n0\r\nX-T: 1\r\n\r\n", &out));
  EXPECT_EQ("0123456789\r\n0\r\n\r\n", out);
  EXPECT_EQ(kChunkedComplete, Walk("0\r\n\r\n", &out));
  EXPECT_EQ("", out);
  std::string binary("\0\x01\r\n\xff", 5);
  EXPECT_EQ(kChunkedComplete, Walk("5\r\n" + binary + "\r\n0\r\n\r\n", &out));
  EXPECT_EQ(binary, out);
}

// Every proper prefix of a complete body is cut short, never malformed:
// the engine keeps reading instead of handing over a broken body.
TEST(ChunkedBodyTest, EveryPrefixIsCutShort) {
  const std::string body = "4\r\nx0\r\n\r\n1a;e=1\r\n" + std::string(26, 'z') +
                           "\r\n0\r\nT: v\r\n\r\n";
  ASSERT_EQ(kChunkedComplete, Walk(body));
  for (size_t n = 0; n < body.size(); ++n) {
    EXPECT_EQ(kChunkedCutShort, Walk(body.substr(0, n))) << n;
  }
}

TEST(ChunkedBodyTest, OtherBodiesAreMalformed) {
  const char* bad[] = {
      "hello world0\r\n\r\n",                 // not chunked at all
      "4\r\nhello\r\n0\r\n\r\n",              // size smaller than the data
      "\r\nhello\r\n0\r\n\r\n",               // empty size line
      "-5\r\nhello\r\n0\r\n\r\n",             // not hexadecimal
      "5x\r\nhello\r\n0\r\n\r\n",             // junk after the size
      "fffffffffffffff\r\nab\r\n0\r\n\r\n",   // size beyond any body
      "5\r\nhello\r\n0\r\n\r\nextra",         // bytes after the end
  };
  for (const char* body : bad) EXPECT_EQ(kChunkedMalformed, Walk(body)) << body;
}

}  // namespace
