// Length limits of the reply and report texts, and the integer reading of
// request arguments.

#include <gtest/gtest.h>
#include <limits.h>

#include <string>

#include "Reply.h"
#include "Request.h"

namespace {

std::string Text(const Reply& r) { return std::string(r.text, r.length); }

TEST(ReplyTest, RepliesAreCutAt126Characters) {
  Reply r;
  const float huge[6] = {-3e38f, -3e38f, -3e38f, -3e38f, -3e38f, -3e38f};
  FormatMagCal(&r, 2, huge);
  EXPECT_EQ(r.length, 126);
  EXPECT_EQ(static_cast<int>(strlen(r.text)), 126);
}

TEST(ReplyTest, StatusIsCutAt30Characters) {
  Reply r;
  FormatStatus(&r, 1, 3);
  EXPECT_EQ(Text(r), "TaviDSvcStaInd,1,3");
  FormatStatus(&r, INT_MIN, INT_MIN);
  EXPECT_EQ(Text(r), "TaviDSvcStaInd,-2147483648,-21");
}

TEST(ReplyTest, ErrorIsCutAt1022Characters) {
  Reply r;
  std::string longText(2000, 'e');
  FormatError(&r, longText.c_str());
  EXPECT_EQ(r.length, 1022);
  EXPECT_EQ(Text(r), "error," + std::string(1016, 'e'));
}

TEST(ReplyTest, CalDebugPiecesAre14CharactersWithin127) {
  Reply r;
  const float small[6] = {0.5f, 1, 2, 0.35f, 23.25f, 20};
  FormatCalDebug(&r, 2, small, 6);
  EXPECT_EQ(Text(r), "calDebug,2,0.500000,1.000000,2.000000,0.350000,23.250000,20.000000");
  // Large values: each piece is cut to 14 characters, and only whole pieces
  // that keep the text within 127 characters are appended.
  const float p = 1099511627776.f;  // 2^40, exact in a float
  const float big[6] = {p, p, p, p, p, p};
  FormatCalDebug(&r, 2, big, 6);
  std::string piece = ",1099511627776";
  EXPECT_EQ(Text(r), "calDebug,2" + piece + piece + piece + piece + piece + piece);
  const float eight[8] = {p, p, p, p, p, p, p, p};
  FormatCalDebug(&r, -2147483647, eight, 8);  // 20-character head: 7 pieces fit
  EXPECT_EQ(r.length, 20 + 7 * 14);
}

TEST(RequestArgumentTest, IntegersAreReadLikeAtoi) {
  EXPECT_EQ(ParseIntArgument("  -12abc"), -12);
  EXPECT_EQ(ParseIntArgument("+7"), 7);
  EXPECT_EQ(ParseIntArgument("x9"), 0);
  EXPECT_EQ(ParseIntArgument(""), 0);
  EXPECT_EQ(ParseIntArgument("99999999999999999999"), INT_MAX);
  EXPECT_EQ(ParseIntArgument("-2147483648"), INT_MIN);
  EXPECT_EQ(ParseIntArgument("-99999999999999999999"), INT_MIN);
}

TEST(RequestArgumentTest, SetValues) {
  float v = -1;
  ASSERT_TRUE(ParseSetValue("25", &v));
  EXPECT_EQ(v, 25.f);
  ASSERT_TRUE(ParseSetValue("0.1", &v));
  EXPECT_EQ(v, 0.1f);
  ASSERT_TRUE(ParseSetValue("16777217", &v));  // narrowed to float
  EXPECT_EQ(v, 16777216.f);
  ASSERT_TRUE(ParseSetValue("-1.e2", &v));
  EXPECT_EQ(v, -100.f);
  ASSERT_TRUE(ParseSetValue("3.4e38", &v));
  EXPECT_EQ(v, 3.4e38f);
  v = -1;
  EXPECT_FALSE(ParseSetValue("-1e300.", &v));
  EXPECT_FALSE(ParseSetValue("3.5e38", &v));
  EXPECT_EQ(v, -1.f);  // a refused value is not written
}

}  // namespace
