/*
 * Checks the diagnostics writer against a local UdpListener. PrintLogToSvr and LogLine each send
 * one datagram: an 8-byte header, whose bytes 4-5 and 6-7 give the lengths of the NUL-terminated
 * tag and text that follow, and they return the bytes sent. LogLine prefixes
 * "(Func:name|file:line|) ", keeping only the part of the path after its last slash, and sends
 * nothing for levels above four. The remaining tests cover the 4096-byte payload cap, sending with
 * no listener, reopening a closed writer, and whole datagrams from concurrent threads.
 */
#include "DiagLog.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <thread>
#include <vector>

#include "UdpListener.h"

namespace {

TEST(DiagLogTest, ShortDatagramIsByteExact) {
  UdpListener server;
  ASSERT_TRUE(server.ok());
  // The 14 bytes are 8 of header, 4 for "Omx\0" and 2 for "x\0".
  EXPECT_EQ(14, PrintLogToSvr("Omx", "x"));
  std::string d = server.Receive();
  const unsigned char expected[14] = {20, 0, 0, 0, 4, 0, 2, 0, 'O', 'm', 'x', 0, 'x', 0};
  ASSERT_EQ(14u, d.size());
  EXPECT_EQ(0, memcmp(expected, d.data(), 14));
}

TEST(DiagLogTest, LevelsAboveFourSendNothing) {
  UdpListener server;
  ASSERT_TRUE(server.ok());
  for (int level : {0, 1, 2, 4, 5, 9}) {
    frama::LogLine(level, "Omx", "a/b/Src.cpp", 7, "fn", "level %d", level);
  }
  std::vector<std::string> got = server.Drain();
  ASSERT_EQ(4u, got.size());
  EXPECT_EQ("(Func:fn|Src.cpp:7|) level 0", DatagramText(got[0]));
  EXPECT_EQ("(Func:fn|Src.cpp:7|) level 4", DatagramText(got[3]));
}

TEST(DiagLogTest, PathWithoutSlashIsPrintedWholeAndTagKept) {
  UdpListener server;
  ASSERT_TRUE(server.ok());
  PERF_LOG("fps %.2f", 29.5);
  frama::LogLine(0, "Omx", "Plain.cpp", 3, "f", "%s", "m");
  std::vector<std::string> got = server.Drain();
  ASSERT_EQ(2u, got.size());
  EXPECT_EQ("Performance", DatagramTag(got[0]));
  EXPECT_NE(std::string::npos, DatagramText(got[0]).find("DiagLogTest.cpp:"));
  EXPECT_NE(std::string::npos, DatagramText(got[0]).find("|) fps 29.50"));
  EXPECT_EQ("(Func:f|Plain.cpp:3|) m", DatagramText(got[1]));
}

TEST(DiagLogTest, LongTextsAreCutToThePayloadBound) {
  UdpListener server;
  ASSERT_TRUE(server.ok());
  std::string big(10000, 'z');
  frama::LogLine(4, "Omx", "F.cpp", 1, "f", "%s", big.c_str());
  int sent = PrintLogToSvr("Omx", big.c_str());
  // However long the text, the payload stops at 4096 bytes.
  EXPECT_EQ(8 + 4096, sent);
  std::vector<std::string> got = server.Drain();
  ASSERT_EQ(2u, got.size());
  for (const std::string& d : got) {
    uint16_t t, n;
    memcpy(&t, d.data() + 4, 2);
    memcpy(&n, d.data() + 6, 2);
    EXPECT_LE(t + n, 4096);
    EXPECT_EQ(d.size(), 8u + t + n);
    EXPECT_EQ('\0', d.back());
  }
  // Tag "Omx" leaves 4091 text characters within the 4096-byte payload.
  EXPECT_EQ(4091u, DatagramText(got[0]).size());
}

TEST(DiagLogTest, WithoutListenerCallsStillReturnAndWriterReopens) {
  // No server bound: sends report bytes or the socket's error, never block.
  for (int i = 0; i < 3; ++i) {
    int rc = PrintLogToSvr("Omx", "nobody");
    // Either 19 bytes (8 + 4 + 7 for "nobody\0") are sent or the socket's -1 comes back.
    EXPECT_TRUE(rc == 19 || rc == -1) << rc;
  }
  EXPECT_EQ(0, OpenLogWriter());  // already open
  EXPECT_EQ(0, CloseLogWriter());
  EXPECT_EQ(0, CloseLogWriter());  // nothing open
  UdpListener server;
  ASSERT_TRUE(server.ok());
  // After the close, the next send reopens the writer: 8 + 4 + 6 bytes.
  EXPECT_EQ(18, PrintLogToSvr("Omx", "again"));
  EXPECT_EQ("again", DatagramText(server.Receive()));
}

TEST(DiagLogTest, ConcurrentCallersEachSendWholeDatagrams) {
  // The writer starts closed, so opening it happens inside the concurrent calls.
  CloseLogWriter();
  UdpListener server;
  ASSERT_TRUE(server.ok());
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 20; ++i) OMX_LOGT("thread %d line %d", t, i);
    });
  }
  for (auto& th : threads) th.join();
  std::vector<std::string> got = server.Drain();
  EXPECT_EQ(80u, got.size());
  for (const std::string& d : got) EXPECT_EQ("Omx", DatagramTag(d));
}

}  // namespace
