/*
 * Checks the framalog log path end to end. Datagrams built by frama::BuildLogDatagram must parse
 * back through ParseLogDatagram, and damaged copies must be refused. KnownLogLevel must take a
 * level from the tag alone, and OneLine must flatten each record to one line. The Server helper
 * spawns the framalog binary in a HandsetSandbox with stdout and stderr sent to files, polls
 * stderr until the server listens, and caches its exit status. Tests then log through
 * frama::LogLine or PERF_LOG and compare the output files.
 */
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "DiagLog.h"
#include "HandsetSandbox.h"
#include "LogDatagram.h"

namespace {

std::string Datagram(const char* tag, const char* text) {
  char buf[8 + 4096];
  // Only the n bytes the builder reports go into the string, so it holds exactly one datagram.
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
  // Each damaged copy below differs from a valid datagram either in length or in one byte (byte 0,
  // 4 or 13), and the parser must refuse every one of them.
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

TEST(FramalogTest, OnlyTheTagTellsALevelAndEachRecordIsOneLine) {
  // The tag "Performance" maps to level 2, while "Omx" gives -1 whatever its text says.
  EXPECT_EQ(2, KnownLogLevel({"Performance", "(Func:r|O.cpp:1|) fps 30.00"}));
  // "ERROR" in a trace line, or a real error: the datagram cannot tell.
  EXPECT_EQ(-1, KnownLogLevel({"Omx", "(Func:deInit|O.cpp:1|) WAIT FOR END OF OUTPUT STREAM OR ERROR"}));
  EXPECT_EQ(-1, KnownLogLevel({"Omx", "(Func:q|O.cpp:1|) CODEC NOT FOUND: x"}));
  // OneLine drops trailing CR and LF, turns inner ones into the two-character escapes \n and \r,
  // and keeps tabs; "a\r\n\n" gives "a" and "\n" gives "".
  EXPECT_EQ("a", OneLine("a\n"));
  EXPECT_EQ("a", OneLine("a\r\n\n"));
  EXPECT_EQ("a\\nb\\r\tc", OneLine("a\nb\r\tc\n"));
  EXPECT_EQ("", OneLine("\n"));
}

std::string Slurp(const std::string& path) {
  // Each call reads the whole file again, so out() and err() see what the running server has
  // written so far.
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) lines.push_back(line);
  return lines;
}

// A framalog of this build, its stdout and stderr in files of the sandbox.
class Server {
 public:
  Server(const HandsetSandbox& box, const std::string& name, std::vector<std::string> args)
      : out_(box.root() + "/" + name + ".out"), err_(box.root() + "/" + name + ".err") {
    args.insert(args.begin(), HandsetSandbox::BinPath("framalog"));
    pid_ = box.Spawn(args, out_, err_);
  }
  ~Server() {
    // Only a process that was spawned and has not yet been reaped is killed.
    if (status_ == -1 && pid_ > 0) HandsetSandbox::Kill(pid_);
  }
  // Waits until it listens (true) or has exited.
  bool WaitListening() {
    // The loop makes at most 600 waits of 50 ms, about 30 s in all; stderr is checked before each
    // wait, and the loop stops once the process has exited.
    for (int i = 0; i < 600 && status_ == -1; ++i) {
      if (err().find("listening on") != std::string::npos) return true;
      status_ = HandsetSandbox::Wait(pid_, 50);
    }
    return false;
  }
  int Wait(int ms) {
    // Once the status is known it is kept, so later calls return it without waiting on a reaped
    // process.
    if (status_ == -1) status_ = HandsetSandbox::Wait(pid_, ms);
    return status_;
  }
  std::string out() const { return Slurp(out_); }
  std::string err() const { return Slurp(err_); }

 private:
  std::string out_, err_;
  pid_t pid_ = -1;
  int status_ = -1;
};

TEST(FramalogTest, ServerPrintsOneLinePerRecordAndGuessesNoLevel) {
  HandsetSandbox box;
  // With -n 2 the server exits by itself after two records, which the Wait below expects to return
  // 0.
  Server server(box, "log", {"-l", "1", "-n", "2", "-i", "20000"});
  ASSERT_TRUE(server.WaitListening()) << server.err();
  frama::LogLine(4, "Omx", "dir/O.cpp", 7, "deInit", "WAIT FOR END OF OUTPUT STREAM OR ERROR\n");
  PERF_LOG("fps %.2f", 25.0);  // level 2: left out by -l 1
  frama::LogLine(0, "Omx", "O.cpp", 8, "g", "two\nlines\n");
  ASSERT_EQ(0, server.Wait(20000)) << server.err();
  const std::vector<std::string> lines = Lines(server.out());
  ASSERT_EQ(2u, lines.size()) << server.out();
  const std::regex record(R"(\d\d-\d\d \d\d:\d\d:\d\d\.\d\d\d Omx: \(Func:.*)");
  EXPECT_TRUE(std::regex_match(lines[0], record)) << lines[0];
  const std::string wait = " Omx: (Func:deInit|O.cpp:7|) WAIT FOR END OF OUTPUT STREAM OR ERROR";
  // The expected text must sit at the very end of the line, which shows the logged trailing
  // newline was removed.
  EXPECT_EQ(lines[0].size() - wait.size(), lines[0].find(wait)) << lines[0];
  EXPECT_NE(std::string::npos, lines[1].find(" Omx: (Func:g|O.cpp:8|) two\\nlines")) << lines[1];
  // No "E/" appears anywhere, so the word ERROR inside a trace line gave no error level.
  EXPECT_EQ(std::string::npos, server.out().find("E/")) << server.out();
}

TEST(FramalogTest, SecondServerOnATakenPortRefusesToStart) {
  HandsetSandbox box;
  Server first(box, "first", {"-n", "1", "-i", "30000"});
  ASSERT_TRUE(first.WaitListening()) << first.err();
  Server second(box, "second", {"-n", "1", "-i", "30000"});
  // The second server must exit with status 1 and name the taken default port.
  EXPECT_EQ(1, second.Wait(10000));
  EXPECT_EQ("framalog: 127.0.0.1:10003 is taken (another framalog or log server listens there); "
            "stop it, or give -p with a free port\n",
            second.err());
  // The first one still hears the decoder.
  frama::LogLine(4, "Omx", "O.cpp", 1, "f", "to the first");
  // With -n 1, the first server exits with 0 once it has printed that one record.
  EXPECT_EQ(0, first.Wait(30000));
  EXPECT_NE(std::string::npos, first.out().find("to the first"));
}

TEST(FramalogTest, CommandLineFollowsTheToolsConvention) {
  HandsetSandbox box;
  Server help(box, "help", {"--help"});
  EXPECT_EQ(0, help.Wait(10000));
  EXPECT_EQ(0u, help.out().find("usage: framalog"));
  EXPECT_EQ("", help.err());
  struct Case {
    std::vector<std::string> args;
    std::string err;  // exact, or "" for any one line
  };
  const Case cases[] = {
      {{"-x"}, "unknown option -x\n"},
      {{"--bogus"}, "unknown option --bogus\n"},
      {{"-l", "9"}, "framalog: -l takes a level from 0 (error) to 4 (trace), not \"9\"\n"},
      {{"-n", "abc"}, "framalog: -n takes a number of lines from 1 up, not \"abc\"\n"},
      {{"-n", "0"}, ""},
      {{"-i", "-5"}, ""},
      {{"-p", "70000"}, ""},
      {{"-l"}, "framalog: -l needs a level from 0 to 4\n"},
      {{"stray"}, ""},
  };
  // The counter gives each run its own .out and .err files in the sandbox.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    Server run(box, "case" + std::to_string(i++), c.args);
    // Every bad command line must exit with 2 and leave stdout empty.
    EXPECT_EQ(2, run.Wait(10000));
    EXPECT_EQ("", run.out());
    if (c.err.empty()) {
      EXPECT_EQ(1u, Lines(run.err()).size()) << run.err();
      EXPECT_EQ(0u, run.err().find("framalog: ")) << run.err();
    } else {
      EXPECT_EQ(c.err, run.err());
    }
  }
}

}  // namespace
