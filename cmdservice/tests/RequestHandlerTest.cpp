// Requests, replies and error texts of the command protocol, run through the
// handler against a recording backend (no network).

#include <android/log.h>
#include <gtest/gtest.h>

#include <string>

#include "CommandContext.h"
#include "FakeBackend.h"
#include "LogCapture.h"
#include "RequestHandler.h"

namespace {

class RequestHandlerTest : public ::testing::Test {
 protected:
  // Every reply passes through the capture hook, so tests read the reply texts without a socket.
  void SetUp() override { replies_.Attach(&ctx_); }

  // Handles `text` as one datagram; returns the replies it produced.
  std::vector<std::string> Send(const std::string& text) {
    // Cleared on each call so the result holds only this datagram's replies; an empty vector means
    // no reply.
    replies_.sent.clear();
    sockaddr_in from{};
    // Passing data() with size() keeps embedded zero bytes, which the binary-datagram test relies
    // on.
    HandleMessage(&ctx_, &backend_, text.data(), static_cast<int>(text.size()), from);
    return replies_.sent;
  }

  using Replies = std::vector<std::string>;
  CommandContext ctx_;
  CapturedReplies replies_;
  FakeBackend backend_;
};

TEST_F(RequestHandlerTest, GetAndSetReachTheLibraryWithinTheIdRange) {
  backend_.param_value = 0.35f;
  // 0.35f printed with six decimals gives 0.350000; the final 0 is the library result.
  EXPECT_EQ(Send("get,5"), Replies{"getResp,5,0.350000,0"});
  // 33 is one above the highest parameter id, so the request is refused before the backend is
  // called, and no GetParam(33) is recorded.
  EXPECT_EQ(Send("get,33"), Replies{"error,invalid get request"});
  EXPECT_EQ(Send("set,40,1.0"), Replies{"error,invalid set request ID"});
  // Negative ids pass the range check; the library answers them.
  backend_.get_result = 1;
  // With get_result 1 the handler replaces the value with 0 and passes the result code through.
  EXPECT_EQ(Send("get,-1"), Replies{"getResp,-1,0.000000,1"});
  backend_.set_result = 1;
  EXPECT_EQ(Send("set,-3,2"), Replies{"setResp,-3,1"});
  EXPECT_EQ(backend_.Calls(),
            (std::vector<std::string>{"GetParam(5)", "GetParam(-1)", "SetParam(-3,2)"}));
  // Zero unlocked calls shows that get and set reached the library under BackendLock.
  EXPECT_EQ(backend_.unlocked_calls(), 0);
}

TEST_F(RequestHandlerTest, SetValueIsIntegerOrDecimal) {
  EXPECT_EQ(Send("set,4,25"), Replies{"setResp,4,0"});
  EXPECT_EQ(Send("set,4,25.5"), Replies{"setResp,4,0"});
  // Blanks, CR and LF around the token are allowed; "+7" is read as the integer 7.
  EXPECT_EQ(Send("set,4, +7 \r\n"), Replies{"setResp,4,0"});
  EXPECT_EQ(Send("set,4,1.5e1"), Replies{"setResp,4,0"});
  // "-.25" has digits only after the point, which the decimal form allows.
  EXPECT_EQ(Send("set,13,-.25"), Replies{"setResp,13,0"});
  EXPECT_EQ(backend_.Calls(), (std::vector<std::string>{"SetParam(4,25)", "SetParam(4,25.5)",
                                                        "SetParam(4,7)", "SetParam(4,15)",
                                                        "SetParam(13,-0.25)"}));
}

// Each of these once stored 0 or 1 (or a clamped value) and answered success.
TEST_F(RequestHandlerTest, WhatIsNotOneFiniteNumberIsRefusedAndChangesNothing) {
  // Each fails the one-number rule: "1e5" has an exponent without a point, "2147483648" is one
  // above INT_MAX, "1e39." exceeds float range, "1.0e-50" is non-zero but narrows to 0, and "1 2"
  // is two tokens.
  for (const char* value : {"nan", "inf", "-inf", "1e308", "1e5", "1e-3", "0x10", "abc", "25abc",
                            " -7xyz", ".", "-", "", "1.5e", "0x1.8p1", "nan.", "inf.", "1e39.",
                            "1.0e-50", "1.5e-400", "99999999999", "2147483648", "1 2"}) {
    EXPECT_EQ(Send(std::string("set,4,") + value), Replies{"error,invalid set command"}) << value;
  }
  EXPECT_TRUE(backend_.Calls().empty());
  // The ends of the int range are still whole integers.
  EXPECT_EQ(Send("set,3,2147483647"), Replies{"setResp,3,0"});
  EXPECT_EQ(Send("set,11,-2147483648"), Replies{"setResp,11,0"});
  // Float narrowing makes ±2147483647 and -2147483648 print with %g as ±2.14748e+09.
  EXPECT_EQ(backend_.Calls(), (std::vector<std::string>{"SetParam(3,2.14748e+09)",
                                                        "SetParam(11,-2.14748e+09)"}));
}

TEST_F(RequestHandlerTest, ValuesOutsideAParametersRangeAreRefused) {
  // MotionParam_InRange refuses these before the backend is reached, as the empty call list below
  // confirms.
  EXPECT_EQ(Send("set,8,1.5"), Replies{"error,invalid set command"});   // a cosine
  EXPECT_EQ(Send("set,10,0"), Replies{"error,invalid set command"});    // a rate
  EXPECT_EQ(Send("set,4,-1"), Replies{"error,invalid set command"});    // a radius
  EXPECT_TRUE(backend_.Calls().empty());
  // -1.0 is the lower end of a cosine and is accepted.
  EXPECT_EQ(Send("set,8,-1.0"), Replies{"setResp,8,0"});
  EXPECT_EQ(Send("set,1,-5"), Replies{"setResp,1,0"});  // no range: the library clamps it
  // Negative ids pass the id check, which has only an upper bound.
  EXPECT_EQ(Send("set,-3,-5"), Replies{"setResp,-3,0"});  // the library answers unknown ids
}

TEST_F(RequestHandlerTest, MissingArgumentsGiveTheCommandsErrors) {
  // Each known command with too few arguments gets its own error text; unknown or wrong-case names
  // get "invalid command"; a datagram with no tokens gets the parsing error.
  EXPECT_EQ(Send("get"), Replies{"error,invalid get command"});
  EXPECT_EQ(Send("set,4"), Replies{"error,invalid set command"});
  EXPECT_EQ(Send("cal,0"), Replies{"error,invalid cal command"});
  EXPECT_EQ(Send("calGet,,\n"), Replies{"error,invalid get cal command"});
  EXPECT_EQ(Send("nvmClear"), Replies{"error,invalid NVM clear command"});
  EXPECT_EQ(Send("hello"), Replies{"error,invalid command"});
  EXPECT_EQ(Send("GET,5"), Replies{"error,invalid command"});
  EXPECT_EQ(Send(",\n"), Replies{"error,parsing error"});
  EXPECT_EQ(Send(""), Replies{"error,parsing error"});
  EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(RequestHandlerTest, DelimiterRunsAndExtraTokens) {
  // Runs of commas and newlines count as a single delimiter, and tokens after the needed arguments
  // are ignored.
  EXPECT_EQ(Send("\n,,get\n\n,5,,extra,more"), Replies{"getResp,5,0.000000,0"});
  // A newline separates arguments as well: sensor 2, type 3.
  EXPECT_EQ(Send("cal,,2\n3\n"), Replies{"calResp,2,3,0"});
}

TEST_F(RequestHandlerTest, BinaryAndOversizedDatagramsAreRejected) {
  // The text ends at the first zero byte.
  EXPECT_EQ(Send(std::string("\0get,5", 6)), Replies{"error,parsing error"});
  EXPECT_EQ(Send(std::string("get,5\0,junk", 11)), Replies{"getResp,5,0.000000,0"});
  // Non-text bytes form a command name that matches nothing.
  EXPECT_EQ(Send("\xff\xfe\x01"), Replies{"error,invalid command"});
  // A request cut at the size limit could mean another value; refuse it.
  std::string oversized = "set,4,25" + std::string(1020, ',') + "5";
  EXPECT_EQ(Send(oversized), Replies{"error,parsing error"});
  // Exactly 1024 bytes is accepted; the trailing commas are one delimiter run.
  std::string largest = "set,4,25" + std::string(1024 - 8, ',');
  EXPECT_EQ(Send(largest), Replies{"setResp,4,0"});
  EXPECT_EQ(backend_.Calls(), (std::vector<std::string>{"GetParam(5)", "SetParam(4,25)"}));
}

TEST_F(RequestHandlerTest, CalRunsSinglePointOrStartsALibraryRun) {
  // Sensor 0 with type 0 takes the single-point path: ResetAccelCalibration under the lock, then
  // DoSinglePoint, whose result is the one replied.
  EXPECT_EQ(Send("cal,0,0"), Replies{"calResp,0,0,0"});
  backend_.single_point_result = 1;
  EXPECT_EQ(Send("cal,0,0"), Replies{"calResp,0,0,1"});
  // Every other sensor/type pair goes to StartCalibration, and its result is passed through.
  EXPECT_EQ(Send("cal,0,1"), Replies{"calResp,0,1,0"});
  backend_.start_result = 2;
  EXPECT_EQ(Send("cal,3,2"), Replies{"calResp,3,2,2"});
  EXPECT_EQ(backend_.Calls(),
            (std::vector<std::string>{"ResetAccelCalibration", "DoSinglePoint",
                                      "ResetAccelCalibration", "DoSinglePoint",
                                      "StartCalibration(0,1)", "StartCalibration(3,2)"}));
  EXPECT_EQ(backend_.unlocked_calls(), 0);
  // The platform's measurement runs without the library lock.
  EXPECT_EQ(backend_.locked_nvram_calls(), 0);
}

TEST_F(RequestHandlerTest, CalGetReadsCacheOrStore) {
  backend_.stored_accel[0] = 100;
  backend_.stored_accel[1] = -50;
  backend_.stored_accel[2] = 7;
  // Selector 0 reads through CalHandler, which the fake zeroes; selector 1 reads the stored copy.
  EXPECT_EQ(Send("calGet,0"), Replies{"calGetResp,0,0,0,0"});
  EXPECT_EQ(Send("calGet,1"), Replies{"calGetResp,1,100,-50,7"});
  const float cached[6] = {1.5f, -2.25f, 3, 1, 1.125f, 0.5f};
  memcpy(backend_.cached_mag, cached, sizeof(cached));
  EXPECT_EQ(Send("calGet,2"),
            Replies{"calGetResp,2,1.500000,-2.250000,3.000000,1.000000,1.125000,0.500000"});
  const float stored[6] = {10, 20, 30, 0.9f, 1, 1.1f};
  memcpy(backend_.stored_mag, stored, sizeof(stored));
  EXPECT_EQ(Send("calGet,3"),
            Replies{"calGetResp,3,10.000000,20.000000,30.000000,0.900000,1.000000,1.100000"});
  // Selectors outside 0 to 3 get no reply and make no backend call.
  EXPECT_EQ(Send("calGet,7"), Replies{});
  EXPECT_EQ(Send("calGet,-1"), Replies{});
  EXPECT_EQ(backend_.Calls(), (std::vector<std::string>{"CalHandler(0,3)", "ReadElement(0,6)",
                                                        "CalHandler(2,3)", "ReadElement(2,24)"}));
}

TEST_F(RequestHandlerTest, FailedStoreReadsReplyZeros) {
  LogCapture log(PrivateLogPath("cmdservice_calget"));
  backend_.stored_accel[0] = 100;
  backend_.stored_mag[0] = 5;
  // Any non-zero read result makes the handler log and reply zeros instead of the stored values.
  backend_.read_result = 10;
  EXPECT_EQ(Send("calGet,1"), Replies{"calGetResp,1,0,0,0"});
  EXPECT_EQ(Send("calGet,3"),
            Replies{"calGetResp,3,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000"});
  EXPECT_TRUE(log.Contains("Sensors", "processRequest: result = 10, clearing accel cal"));
  EXPECT_TRUE(log.Contains("Sensors", "processRequest: result = 10, clearing mag cal"));
}

TEST_F(RequestHandlerTest, NvmClearBySelector) {
  // Selector 1 clears driver and NVRAM, then invalidates element 0; selector 3 only invalidates
  // element 2; other selectors reply 8 without a backend call.
  EXPECT_EQ(Send("nvmClear,1"), Replies{"nvmClearResp,1,0"});
  backend_.invalidate_result = 7;
  EXPECT_EQ(Send("nvmClear,3"), Replies{"nvmClearResp,3,7"});
  EXPECT_EQ(Send("nvmClear,2"), Replies{"nvmClearResp,2,8"});
  EXPECT_EQ(backend_.Calls(),
            (std::vector<std::string>{"CalHandler(0,0)", "ClearCalibrationData", "InvalidateElement(0)",
                                      "InvalidateElement(2)"}));
  EXPECT_EQ(backend_.unlocked_calls(), 0);
  EXPECT_EQ(backend_.locked_nvram_calls(), 0);
}

// A clear that driver or NVRAM refused is a failure, and the stored copy
// keeps agreeing with them.
TEST_F(RequestHandlerTest, FailedAccelClearIsReportedAndKeepsTheStore) {
  backend_.clear_result = 1;
  // When the first clear fails, the && stops before ClearCalibrationData and the reply carries 1.
  EXPECT_EQ(Send("nvmClear,1"), Replies{"nvmClearResp,1,1"});
  backend_.clear_result = 0;
  backend_.clear_data_result = 1;
  EXPECT_EQ(Send("nvmClear,1"), Replies{"nvmClearResp,1,1"});
  // Neither failing case reaches InvalidateElement.
  EXPECT_EQ(backend_.Calls(),
            (std::vector<std::string>{"CalHandler(0,0)", "CalHandler(0,0)", "ClearCalibrationData"}));
}

// Only the daemon's own stop may end the service; a client's "quit" is an
// unknown command.
TEST_F(RequestHandlerTest, QuitFromAClientIsRefused) {
  // Extra arguments make no difference; "quit" is never dispatched.
  EXPECT_EQ(Send("quit"), Replies{"error,invalid command"});
  EXPECT_EQ(Send("quit,now"), Replies{"error,invalid command"});
  EXPECT_TRUE(backend_.Calls().empty());
}

TEST_F(RequestHandlerTest, ErrorsAndSendFailuresAreLogged) {
  LogCapture log(PrivateLogPath("cmdservice_errors"));
  Send("hello");
  // sendError logs its text at error level with an "ERROR: " prefix.
  EXPECT_EQ(log.Texts("Sensors", ANDROID_LOG_ERROR),
            std::vector<std::string>{"sendError: ERROR: invalid command\n"});
  // A hook that returns -1 makes sendData log the send failure.
  ctx_.transmit = [](CommandContext*, int, const sockaddr_in&, const char*, int) { return -1; };
  Send("get,1");
  EXPECT_TRUE(log.Contains("Sensors", "sendData: error on sendto: -1\n"));
}

TEST(SendDataTest, NothingIsSentWithoutSocketOrClient) {
  CommandContext ctx;
  CapturedReplies replies;
  replies.Attach(&ctx);
  // With no known client nothing is sent.
  ctx.client_known = 0;
  sendData(&ctx, "x", 1);
  ctx.client_known = 1;
  // A socket of 0 or -1 both count as no socket.
  ctx.socket = 0;
  sendData(&ctx, "y", 1);
  ctx.socket = -1;
  sendData(&ctx, "z", 1);
  EXPECT_TRUE(replies.sent.empty());
  // Only a positive socket with a known client reaches the hook.
  ctx.socket = 3;
  sendData(&ctx, "w", 1);
  EXPECT_EQ(replies.sent, std::vector<std::string>{"w"});
}

}  // namespace
