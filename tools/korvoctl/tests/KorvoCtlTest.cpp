// korvoctl's mapping from technician commands to requests, and the
// descriptions it prints for replies.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Describe.h"

namespace {

bool Parse(std::initializer_list<const char*> words, Options* o, std::string* error) {
  std::vector<char*> argv{const_cast<char*>("korvoctl")};
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

std::string RequestFor(std::initializer_list<const char*> words) {
  Options o;
  std::string error;
  return Parse(words, &o, &error) ? o.request : "<" + error + ">";
}

TEST(KorvoCtlCommandLineTest, CommandsBecomeRequests) {
  EXPECT_EQ(RequestFor({"get", "5"}), "get,5");
  EXPECT_EQ(RequestFor({"set", "4", "25.5"}), "set,4,25.5");
  EXPECT_EQ(RequestFor({"cal-accel"}), "cal,0,0");
  EXPECT_EQ(RequestFor({"cal-accel", "1"}), "cal,0,1");
  EXPECT_EQ(RequestFor({"cal-mag", "3"}), "cal,2,3");
  EXPECT_EQ(RequestFor({"show-accel"}), "calGet,0");
  EXPECT_EQ(RequestFor({"show-accel", "stored"}), "calGet,1");
  EXPECT_EQ(RequestFor({"show-mag"}), "calGet,2");
  EXPECT_EQ(RequestFor({"show-mag", "stored"}), "calGet,3");
  EXPECT_EQ(RequestFor({"clear", "accel"}), "nvmClear,1");
  EXPECT_EQ(RequestFor({"clear", "mag"}), "nvmClear,3");
  EXPECT_EQ(RequestFor({"send", "hello,1"}), "hello,1");
  EXPECT_EQ(RequestFor({"quit"}), "quit");
}

TEST(KorvoCtlCommandLineTest, OptionsAndListening) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"-p", "5000", "--host", "10.0.0.2", "-t", "50", "-w", "3", "cal-accel", "1"},
                    &o, &error));
  EXPECT_EQ(o.port, 5000);
  EXPECT_EQ(o.host, "10.0.0.2");
  EXPECT_EQ(o.timeout_ms, 50);
  EXPECT_TRUE(o.listen);
  EXPECT_EQ(o.listen_seconds, 3);
  EXPECT_EQ(o.expect, "calResp,");
  Options l;
  ASSERT_TRUE(Parse({"listen"}, &l, &error));
  EXPECT_TRUE(l.listen);
  EXPECT_EQ(l.listen_seconds, 0);
  EXPECT_FALSE(l.request.empty());  // registers the tool as the service's client
}

TEST(KorvoCtlCommandLineTest, BadUsageIsExplained) {
  EXPECT_EQ(RequestFor({}), "<no command given>");
  EXPECT_EQ(RequestFor({"get"}), "<get needs one parameter id>");
  EXPECT_EQ(RequestFor({"get", "5x"}), "<get needs one parameter id>");
  EXPECT_EQ(RequestFor({"set", "4", "fast"}), "<set needs a parameter id and a number>");
  EXPECT_EQ(RequestFor({"cal-mag", "1"}), "<cal-mag needs method 2 (min/max) or 3 (ellipsoid fit)>");
  EXPECT_EQ(RequestFor({"clear", "gyro"}), "<clear needs accel or mag>");
  EXPECT_EQ(RequestFor({"-p", "70000", "quit"}), "<bad port: 70000>");
  EXPECT_EQ(RequestFor({"--port"}), "<--port needs a value>");
  EXPECT_EQ(RequestFor({"frobnicate"}), "<unknown command: frobnicate>");
}

TEST(KorvoCtlDescribeTest, RepliesInPlainWords) {
  EXPECT_EQ(DescribeReply("getResp,5,0.100000,0"), "parameter 5 = 0.100000");
  EXPECT_EQ(DescribeReply("getResp,-1,0.000000,1"), "parameter -1: failed (result 1)");
  EXPECT_EQ(DescribeReply("calResp,0,1,0"),
            "accelerometer multi-position calibration: ok; started, the result follows as a report");
  EXPECT_EQ(DescribeReply("calResp,0,0,1"), "accelerometer one-shot calibration: failed (result 1)");
  EXPECT_EQ(DescribeReply("calGetResp,1,100,-50,0"),
            "accelerometer offsets (stored): x 100 mg, y -50 mg, z 0 mg");
  EXPECT_EQ(DescribeReply("calGetResp,2,1,2,3,4,5,6"),
            "magnetometer calibration (in use): offsets x 1 y 2 z 3 uT, gains x 4 y 5 z 6");
  EXPECT_EQ(DescribeReply("nvmClearResp,2,8"), "clear unknown selector: failed (result 8)");
  EXPECT_EQ(DescribeReply("TaviDSvcStaInd,0,-1"),
            "status: waiting for a sensor, magnetometer accuracy none reported yet");
  EXPECT_EQ(DescribeReply("calDebug,2,1,2"),
            "magnetometer calibration progress: DOP x 1 DOP y 2");
  EXPECT_EQ(DescribeReply("error,invalid command"), "refused: invalid command");
  EXPECT_EQ(DescribeReply("getResp"), "");
  EXPECT_EQ(DescribeReply(""), "");
  EXPECT_TRUE(IsReport("TaviDSvcStaInd,1,3"));
  EXPECT_FALSE(IsReport("calGetResp,0,1,2,3"));
}

}  // namespace
