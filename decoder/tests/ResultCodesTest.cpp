/*
 * Checks resultDescription on table codes from 0 to 32, on 40, and on codes out of range
 * (negative, 33, 39, 41 and the most negative int), which all give the same fallback text ending
 * in a newline.
 */
#include "ResultCodes.h"

#include <gtest/gtest.h>

#include <string>

TEST(ResultCodesTest, TableTextsAndOutOfRange) {
  EXPECT_STREQ("No errors.", resultDescription(0));
  EXPECT_STREQ("OMX Component Node Not Found.", resultDescription(6));
  EXPECT_STREQ("Buffers not registered by OMX component.  Pmem not available.", resultDescription(7));
  EXPECT_STREQ("Could not get port definition", resultDescription(13));
  EXPECT_STREQ("OMX Event Error received.  Check Logs for more details.", resultDescription(27));
  EXPECT_STREQ("Application Error.  See Logs for Details", resultDescription(32));
  EXPECT_STREQ("Could not define result\n", resultDescription(-1));
  EXPECT_STREQ("Could not define result\n", resultDescription(33));
  // Code 40 has its own text while 39 and 41 fall back, so the valid codes are not one contiguous
  // range.
  EXPECT_STREQ("Stream could not be decoded: no access unit gave a picture.",
               resultDescription(40));
  EXPECT_STREQ("Could not define result\n", resultDescription(39));
  EXPECT_STREQ("Could not define result\n", resultDescription(41));
  EXPECT_STREQ("Could not define result\n", resultDescription(-2147483647 - 1));
}
