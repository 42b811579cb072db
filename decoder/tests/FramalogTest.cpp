#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DiagLog.h"
#include "HandsetSandbox.h"
#include "LogDatagram.h"

namespace {

std::string Datagram(const char* tag, const char* text) {
  char buf[8 + 4096];
  size_t n = frama::BuildLogDatagram(tag, text, buf, sizeof(buf));
  return std::string(buf, n);
}

bool Parse(const std::string& d, LogDatagram* out) {
  return ParseLogDatagram(reinterpret_cast<const uint8_t*>(d.data()), d.size(), out);
}

TEST(FramalogTest, ParsesWhatTheLibrarySendsAndRejectsDamage) {
  LogDatagram d;
  ASSERT_TRUE(Parse(Datagram("Omx", "(Func:f|F.cpp:1|) hello"), &d));
  EXPECT_EQ("Omx", d.tag);
  EXPECT_EQ("(Func:f|F.cpp:1|) hello", d.text);

  std::string good = Datagram("Omx", "x");
  EXPECT_FALSE(Parse(good.substr(0, 13), &d));  // truncated
  EXPECT_FALSE(Parse(good + "y", &d));          // trailing bytes
  std::string bad_kind = good;
  bad_kind[0] = 21;
  EXPECT_FALSE(Parse(bad_kind, &d));
  std::string no_zero = good;
  no_zero[13] = 'q';
  EXPECT_FALSE(Parse(no_zero, &d));
  std::string zero_len = good;
  zero_len[4] = 0;
  EXPECT_FALSE(Parse(zero_len, &d));
}

TEST(FramalogTest, LevelsAreReadFromTagAndWording) {
  EXPECT_EQ(2, InferLogLevel({"Performance", "(Func:r|O.cpp:1|) fps 30.00"}));
  EXPECT_EQ(0, InferLogLevel({"Omx", "(Func:q|O.cpp:1|) CODEC NOT FOUND: x"}));
  EXPECT_EQ(1, InferLogLevel({"Omx", "(Func:q|O.cpp:1|) Warning, free Buffer failed, to be freed later"}));
  EXPECT_EQ(4, InferLogLevel({"Omx", "(Func:init|O.cpp:1|) ALLOCATE BUFFERS"}));
  // The function name in the prefix does not make a line an error.
  EXPECT_EQ(4, InferLogLevel({"Omx", "(Func:callErrorCallback|O.cpp:1|) ok"}));
}

TEST(FramalogTest, ServerPrintsFilteredLinesLogcatStyle) {
  HandsetSandbox box;
  std::string out = box.root() + "/out.txt";
  pid_t pid = box.Spawn({HandsetSandbox::BinPath("framalog"), "-l", "2", "-n", "2", "-i", "20000"}, out);
  ASSERT_GT(pid, 0);
  // Keep sending until the server is up and has printed its two lines.
  int status = -1;
  for (int i = 0; i < 200 && status == -1; ++i) {
    frama::LogLine(4, "Omx", "F.cpp", 1, "f", "trace line");
    PERF_LOG("fps %.2f", 25.0);
    frama::LogLine(0, "Omx", "F.cpp", 2, "g", "CANNOT ACQUIRE MEDIA PLAYER SERVICE");
    status = HandsetSandbox::Wait(pid, 100);
  }
  if (status == -1) HandsetSandbox::Kill(pid);
  ASSERT_EQ(0, status);
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string text = ss.str();
  EXPECT_EQ(std::string::npos, text.find("trace line"));
  EXPECT_NE(std::string::npos, text.find("I/Performance: (Func:"));
  bool has_error = text.find("E/Omx: (Func:g|F.cpp:2|) CANNOT ACQUIRE") != std::string::npos;
  bool has_perf_twice = text.find("fps 25.00") != text.rfind("fps 25.00");
  EXPECT_TRUE(has_error || has_perf_twice) << text;
}

}  // namespace
