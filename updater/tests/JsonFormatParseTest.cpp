// Reply parsing: which members are read and where a walk stops.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "JsonFormatParse.h"

namespace {

// Both helpers pass the string's own length, so parsing never relies on a terminating zero.
int ParseCheck(const std::string& text, UpdateFileInfo* info) {
  return JsonFormatParse::ParseJsonInfo(info, text.data(), static_cast<int>(text.size()));
}

int ParseList(const std::string& text, FileSearchSrvDesc* desc) {
  return JsonFormatParse::ParseJsonInfo(desc, text.data(), static_cast<int>(text.size()));
}

TEST(FileCheckReply, FullReplyFillsEveryFieldAndRetFirstStopsTheWalk) {
  UpdateFileInfo info;
  ASSERT_EQ(0, ParseCheck("{\"c_so_name\":\"libfoo.so\",\"c_so_update_ver\":\"1.2\","
                          "\"c_so_url\":\"http://h/dl/libfoo.so\","
                          "\"c_so_md5\":\"0123456789abcdef0123456789ABCDEF\","
                          "\"msg\":\"ok\",\"ret\":0};trailing text",
                          &info));
  EXPECT_EQ("libfoo.so", info.soName);
  EXPECT_EQ("1.2", info.soUpdateVer);
  EXPECT_EQ("http://h/dl/libfoo.so", info.soUrl);
  EXPECT_EQ("ok", info.msg);
  // The digest is kept as 32 raw characters with no terminator and its case unchanged, hence a
  // memcmp over 32 bytes.
  EXPECT_EQ(0, memcmp(info.soMd5, "0123456789abcdef0123456789ABCDEF", 32));
  EXPECT_EQ(0, info.ret);

  // With "ret" as the first member the walk stops right after it, so the name and msg that follow
  // stay empty.
  UpdateFileInfo first;
  ASSERT_EQ(0, ParseCheck("{\"ret\":-1,\"c_so_name\":\"libfoo.so\",\"msg\":\"x\"}", &first));
  EXPECT_EQ(-1, first.ret);
  EXPECT_TRUE(first.soName.empty());
  EXPECT_TRUE(first.msg.empty());
}

TEST(FileCheckReply, KeysMatchByPrefixAndShortDigestsStayBounded) {
  UpdateFileInfo info;
  // "msgs" fills msg, so a key matches when it starts with a known name; the 3-character digest
  // leaves the bytes after it zero.
  ASSERT_EQ(0, ParseCheck("{\"msgs\":\"prefix\",\"c_so_md5\":\"abc\",\"other\":\"x\"}", &info));
  EXPECT_EQ("prefix", info.msg);
  EXPECT_EQ(0, memcmp(info.soMd5, "abc\0\0", 5));
}

TEST(FileCheckReply, NonJsonAndUnhandledFirstItems) {
  UpdateFileInfo info;
  // 23 is returned for text that does not parse as JSON, empty text included; 24 for valid JSON
  // whose top level is not an object.
  EXPECT_EQ(23, ParseCheck("not json", &info));
  EXPECT_EQ(23, ParseCheck("", &info));
  EXPECT_EQ(24, ParseCheck("[1,2]", &info));
  EXPECT_EQ(24, ParseCheck("true", &info));
  // A boolean after the first member stops the walk silently.
  EXPECT_EQ(0, ParseCheck("{\"msg\":\"a\",\"flag\":true,\"c_so_name\":\"n\"}", &info));
  EXPECT_EQ("a", info.msg);
  EXPECT_TRUE(info.soName.empty());
}

TEST(FileListReply, MembersEntriesAndByteSwappedNumbers) {
  FileSearchSrvDesc desc;
  ASSERT_EQ(0, ParseList("{\"app_version\":\"2.0\",\"file_number\":\"3\","
                         "\"file_url\":\"http://h/check?c=1\",\"files\":["
                         "{\"file_name\":\"a.so\",\"file_size\":\"10\"},"
                         "{\"file_name\":\"b.so\",\"file_size\":\"20\"}]}",
                         &desc));
  EXPECT_EQ("2.0", desc.appVersion);
  EXPECT_EQ("http://h/check?c=1", desc.fileUrl);
  // Numbers come from string members and are stored in network byte order: file_number "3" reads
  // back as htonl(3), and file_size "10" as htonl(10).
  EXPECT_EQ(static_cast<int32_t>(htonl(3)), desc.fileNumber);
  ASSERT_EQ(2u, desc.entries.size());
  EXPECT_EQ("a.so", desc.entries[0]->name);
  EXPECT_EQ(htonl(10), desc.entries[0]->size);
  EXPECT_EQ("b.so", desc.entries[1]->name);
}

TEST(FileListReply, WalkStopsAtTheArrayAndAtNonStringEntryMembers) {
  FileSearchSrvDesc desc;
  // The second entry's numeric file_size ends the walk inside it, so b.so is never added, c.so is
  // not reached and the app_version after the array is never read.
  ASSERT_EQ(0, ParseList("{\"files\":[{\"file_name\":\"a.so\"},"
                         "{\"file_name\":\"b.so\",\"file_size\":20},{\"file_name\":\"c.so\"}],"
                         "\"app_version\":\"after\"}",
                         &desc));
  ASSERT_EQ(1u, desc.entries.size());
  EXPECT_EQ("a.so", desc.entries[0]->name);
  EXPECT_TRUE(desc.appVersion.empty());
}

TEST(FileListReply, ChunkFramedOrForeignBodiesFail) {
  FileSearchSrvDesc desc;
  int ret = ParseList("4a\r\n{\"app_version\":\"1\"}\r\n0\r\n\r\n", &desc);
  // Either failure code is accepted for a body with chunk framing, as long as the body is refused.
  EXPECT_TRUE(ret == 23 || ret == 24) << ret;
  // "12" is valid JSON but not an object, hence 24; "<html>" does not parse at all, hence 23.
  EXPECT_EQ(24, ParseList("12", &desc));
  EXPECT_EQ(23, ParseList("<html>", &desc));
}

TEST(FileListReply, LengthBoundsTheText) {
  FileSearchSrvDesc desc;
  // Ten bytes end inside the key, at {"app_vers, so the complete object further on in the array
  // does not count.
  const char text[] = "{\"app_version\":\"2.0\"}GARBAGE";
  // Only the first bytes are given: the object is cut and does not parse.
  EXPECT_EQ(23, JsonFormatParse::ParseJsonInfo(&desc, text, 10));
}

}  // namespace
