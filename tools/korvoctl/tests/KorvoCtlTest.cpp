// korvoctl's mapping from technician commands to requests, and the
// descriptions it prints for replies.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "CommandLine.h"
#include "Describe.h"
#include "RecordCsv.h"

namespace {

// Builds the argv a shell would pass: argv[0] is the program name, then each word in order. The
// const_cast is only there because ParseCommandLine takes char**. The pointers refer to the string
// literals, which outlive the call.
bool Parse(std::initializer_list<const char*> words, Options* o, std::string* error) {
  std::vector<char*> argv{const_cast<char*>("korvoctl")};
  for (const char* w : words) argv.push_back(const_cast<char*>(w));
  return ParseCommandLine(static_cast<int>(argv.size()), argv.data(), o, error);
}

// Folds success and failure into one string so each case is a single EXPECT_EQ: the request on
// success, otherwise the error in angle brackets. For example, {"get"} yields "<get needs one
// parameter id>".
std::string RequestFor(std::initializer_list<const char*> words) {
  Options o;
  std::string error;
  return Parse(words, &o, &error) ? o.request : "<" + error + ">";
}

// Selectors shared by calGet and nvmClear: 0 is accelerometer in use, 1 is accelerometer stored, 2
// is magnetometer in use and 3 is magnetometer stored. clear only ever sends a stored selector (1
// or 3). The cal sensor field is 0 for the accelerometer and 2 for the magnetometer, and the
// method defaults to 0.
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
  // send passes its text through verbatim, commas included, so any request the service knows can
  // be tried by hand.
  EXPECT_EQ(RequestFor({"send", "hello,1"}), "hello,1");
  EXPECT_EQ(RequestFor({"quit"}), "quit");
}

TEST(KorvoCtlCommandLineTest, OptionsAndListening) {
  Options o;
  std::string error;
  // Short and long option forms mix freely before the command. A calibration command also leaves
  // listening on, waiting for the reply that starts with "calResp,".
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
  // Even a bare listen sends something, because the service only reports to a client that has made
  // a request.
  EXPECT_FALSE(l.request.empty());  // registers the tool as the service's client
}

TEST(KorvoCtlCommandLineTest, BadUsageIsExplained) {
  EXPECT_EQ(RequestFor({}), "<no command given>");
  EXPECT_EQ(RequestFor({"get"}), "<get needs one parameter id>");
  // A parameter id must be a whole integer; trailing characters such as "x" make it a usage error
  // rather than a partial parse.
  EXPECT_EQ(RequestFor({"get", "5x"}), "<get needs one parameter id>");
  EXPECT_EQ(RequestFor({"set", "4", "fast"}),
            "<set: \"fast\" is not a number the service takes: an integer (25, -3) or a decimal "
            "with a '.' (0.35, 1.5e3), finite, nothing else in it>");
  // "1e5" has no '.', so it counts as neither an integer nor a decimal. Only the first 14
  // characters are compared because the rest of the message matches the "fast" case.
  EXPECT_EQ(RequestFor({"set", "4", "1e5"}).substr(0, 14), "<set: \"1e5\" is");
  // Values are range-checked per parameter as well as by form. Parameter 8 accepts only -1 to 1,
  // and the message quotes the value as typed ("2.0").
  EXPECT_EQ(RequestFor({"set", "8", "2.0"}),
            "<set: parameter 8 (cosine limit of the novelty test) takes -1 to 1, not 2.0>");
  EXPECT_EQ(RequestFor({"-x", "get", "1"}), "<unknown option -x>");
  EXPECT_EQ(RequestFor({"help", "me"}), "<help takes \"params\">");
  EXPECT_EQ(RequestFor({"cal-mag", "1"}), "<cal-mag needs method 2 (min/max) or 3 (ellipsoid fit)>");
  EXPECT_EQ(RequestFor({"clear", "gyro"}), "<clear needs accel or mag>");
  // Ports above 65535 are rejected at parse time rather than when the socket is opened.
  EXPECT_EQ(RequestFor({"-p", "70000", "quit"}), "<bad port: 70000>");
  EXPECT_EQ(RequestFor({"--port"}), "<--port needs a value>");
  EXPECT_EQ(RequestFor({"frobnicate"}), "<unknown command: frobnicate>");
}

TEST(KorvoCtlCommandLineTest, RecordTakesSecondsAndOneFile) {
  Options o;
  std::string error;
  // --seconds must come before the file name. Without it, record_seconds is 0, which is what the
  // variable name until_interrupted refers to.
  ASSERT_TRUE(Parse({"record", "--seconds", "30", "run.csv"}, &o, &error)) << error;
  EXPECT_EQ(o.record_path, "run.csv");
  EXPECT_EQ(o.record_seconds, 30);
  EXPECT_EQ(o.request, "calGet,2");  // registers as the client, records the calibration in use
  Options until_interrupted;
  ASSERT_TRUE(Parse({"record", "run.csv"}, &until_interrupted, &error));
  EXPECT_EQ(until_interrupted.record_seconds, 0);
  const char kUse[] = "<record takes [--seconds N] and a file name>";
  EXPECT_EQ(RequestFor({"record"}), kUse);
  EXPECT_EQ(RequestFor({"record", "a.csv", "b.csv"}), kUse);
  EXPECT_EQ(RequestFor({"record", "--minutes", "2", "a.csv"}), kUse);
  // A trailing --seconds with no value and an explicit 0 give the same message, which states the
  // accepted range 1 to 86400.
  EXPECT_EQ(RequestFor({"record", "a.csv", "--seconds"}),
            "<record: --seconds needs a number of seconds (1-86400)>");
  EXPECT_EQ(RequestFor({"record", "--seconds", "0", "a.csv"}),
            "<record: --seconds needs a number of seconds (1-86400)>");
}

// Rows must line up with the header whatever the report, or the plot tool
// reads one report's values as another's.
TEST(KorvoCtlRecordTest, ReportsBecomeRowsUnderTheirColumns) {
  const std::string header = kRecordHeader;
  // Counts the header's columns after dropping its last character (the line end), so each row
  // below can be checked against it.
  const size_t columns = SplitFields(header.substr(0, header.size() - 1)).size();
  std::string row;
  ASSERT_TRUE(RecordRow(1.5, "TaviDSvcStaInd,1,3", &row));
  // Times are printed with three decimals (0.0004 becomes 0.000). A status report fills state and
  // accuracy. The leading 2 of calGetResp and calDebug is consumed as the selector and not
  // written. Calibration fills six offset/gain columns and progress fills the last six.
  EXPECT_EQ(row, "1.500,status,1,3,,,,,,,,,,,,\n");
  ASSERT_TRUE(RecordRow(2, "calGetResp,2,30.1,-22,15,1.1,0.9,1", &row));
  EXPECT_EQ(row, "2.000,calibration,,,30.1,-22,15,1.1,0.9,1,,,,,,\n");
  ASSERT_TRUE(RecordRow(0.0004, "calDebug,2,0.3,0.2,0.25,0.35,30.5,23.2", &row));
  EXPECT_EQ(row, "0.000,progress,,,,,,,,,0.3,0.2,0.25,0.35,30.5,23.2\n");
  EXPECT_EQ(SplitFields(row.substr(0, row.size() - 1)).size(), columns);

  // Replies of other kinds, short or malformed reports and text that would
  // break the CSV are left out.
  for (const char* text : {"getResp,0,0.100000,0", "calGetResp,0,1,2,3", "calGetResp,1,1,2,3",
                           "calDebug,2,0.3,0.2,0.25,0.35,30.5", "calDebug,0,1,2,3,4,5,6",
                           "TaviDSvcStaInd,1", "TaviDSvcStaInd,1,3x", "calGetResp,2,1,2,3,4,5,\"6\"",
                           "calDebug,2,1,2,3,4,5,6\n7", "calDebug,2,1,2,3,4,5,nan", "TaviDSvcStaInd, 1,3",
                           "error,invalid command", ""}) {
    // Presetting row proves a refused reply leaves the output untouched. Refusals include other
    // reply kinds, selectors 0 and 1, five instead of six progress values, quotes, an embedded
    // newline, nan and a leading space.
    row = "untouched";
    EXPECT_FALSE(RecordRow(1, text, &row)) << text;
    EXPECT_EQ(row, "untouched");
  }
}

TEST(KorvoCtlDescribeTest, RepliesInPlainWords) {
  EXPECT_EQ(DescribeReply("getResp,5,0.100000,0"), "parameter 5 = 0.100000");
  // A nonzero last field means failure; the value is not shown then, only the result code.
  EXPECT_EQ(DescribeReply("getResp,-1,0.000000,1"), "parameter -1: failed (result 1)");
  // In calResp the second field picks the method wording (1 multi-position, 0 one-shot) and the
  // third is the result.
  EXPECT_EQ(DescribeReply("calResp,0,1,0"),
            "accelerometer multi-position calibration: ok; started, the result follows as a report");
  EXPECT_EQ(DescribeReply("calResp,0,0,1"), "accelerometer one-shot calibration: failed (result 1)");
  // Corrections stay in mg with m/s2 alongside: 100 mg shows as +0.98 m/s2 and -50 mg as -0.49.
  EXPECT_EQ(DescribeReply("calGetResp,1,100,-50,0"),
            "accelerometer corrections (stored): x +100 mg (+0.98 m/s2), y -50 mg (-0.49 m/s2), "
            "z +0 mg (+0.00 m/s2)");
  // Offsets are rounded to two decimals and gains to three (0.99949 becomes 0.999). The trailing 1
  // is not shown.
  EXPECT_EQ(DescribeReply("calGetResp,2,20.034567,-9.981234,5.006,1.0004,0.99949,1"),
            "magnetometer calibration (in use): offsets subtracted x 20.03 y -9.98 z 5.01 uT, "
            "gains x 1.000 y 0.999 z 1.000");
  // nvmClear selector 2 is not one clear sends, so it is named as unknown.
  EXPECT_EQ(DescribeReply("nvmClearResp,2,8"), "clear unknown selector: failed (result 8)");
  EXPECT_EQ(DescribeReply("TaviDSvcStaInd,0,-1"),
            "status: waiting for a sensor, magnetometer accuracy none reported yet");
  EXPECT_EQ(DescribeReply("calDebug,2,1,2"),
            "magnetometer calibration progress: DOP x 1 DOP y 2");
  EXPECT_EQ(DescribeReply("error,invalid command"), "refused: invalid command");
  // A kind with no fields and an empty string both describe as nothing.
  EXPECT_EQ(DescribeReply("getResp"), "");
  EXPECT_EQ(DescribeReply(""), "");
  // IsReport separates unrequested indications, such as status, from replies to requests.
  EXPECT_TRUE(IsReport("TaviDSvcStaInd,1,3"));
  EXPECT_FALSE(IsReport("calGetResp,0,1,2,3"));
}

}  // namespace
