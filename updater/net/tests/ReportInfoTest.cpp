// The statistics packet byte for byte, and its delivery to the endpoint on
// port 1863 (the test runs in a network namespace of its own).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ReportInfo.h"
#include "TestServer.h"
#include "net/Globals.h"
#include "net/PackageDispatch.h"

namespace {

// Builds a byte string from integer values, each cut to its low eight bits, so packet images can
// be spelled out byte by byte.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Fills a zeroed buffer of g_MaxRecvPackageSize bytes and returns exactly the length
// FillReportData reports through the pointer; a non-zero return fails the calling test without
// stopping it.
std::string Fill(ReportInfo* report, int code) {
  std::vector<char> buffer(g_MaxRecvPackageSize, 0);
  int length = -1;
  EXPECT_EQ(0, report->FillReportData(buffer.data(), code, &length));
  return std::string(buffer.data(), static_cast<size_t>(length));
}

class ReportInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { report_ = ReportInfo::CreateInstance(); }
  // Only tests that created the dispatcher tear it down (stopped, uninitialised, then released);
  // the report singleton is released in every test.
  void TearDown() override {
    if (PackageDispatch::GetInstance() != nullptr) {
      PackageDispatch::GetInstance()->Stop();
      PackageDispatch::GetInstance()->UnInitPackageDispatch();
      PackageDispatch::ReleaseInstance();
    }
    ReportInfo::ReleaseInstance();
  }
  ReportInfo* report_ = nullptr;
};

TEST_F(ReportInfoTest, PacketWithVersionNameIsFortyNineBytes) {
  report_->SetAppVersionName("2.1");
  // The 4-byte total at the front is big-endian, while each item after the 22-byte header is a
  // little-endian 2-byte tag, a little-endian 2-byte length and the value: 22 + (4+4) + (4+3) +
  // (4+8) = 49, and bytes 14-15 hold 27, that is 49 - 22.
  std::string expected =
      Bytes({0, 0, 0, 49, 0x00, 0xAB, 0x41, 0x30, 0, 31, 0, 2, 0, 2, 0, 27,
             0x13, 0xC2, 0xA6, 0xF1, 0, 3}) +
      Bytes({0x1D, 0x0C, 4, 0, 40, 0, 0, 0}) +       // 3101, code 40
      Bytes({0x1E, 0x0C, 3, 0}) + "2.1" +             // 3102
      Bytes({0x1F, 0x0C, 8, 0}) + "update.3";         // 3103
  EXPECT_EQ(expected, Fill(report_, 40));
}

TEST_F(ReportInfoTest, PacketWithoutDescriptionCarriesOnlyTheCode) {
  // With no version name only the code item follows the header: 22 + 8 = 30 bytes, and bytes 14-15
  // hold 30 - 22 = 8.
  std::string expected =
      Bytes({0, 0, 0, 30, 0x00, 0xAB, 0x41, 0x30, 0, 31, 0, 2, 0, 2, 0, 8,
             0x13, 0xC2, 0xA6, 0xF1, 0, 1}) +
      Bytes({0x1D, 0x0C, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF});  // code -1
  EXPECT_EQ(expected, Fill(report_, -1));
  // The image is rebuilt by every report: a second one is identical.
  EXPECT_EQ(expected, Fill(report_, -1));
}

TEST_F(ReportInfoTest, OverlongVersionNameIsCutToFitTheBuffer) {
  report_->SetAppVersionName(std::string(5000, 'v').c_str());
  std::string packet = Fill(report_, 3);
  ASSERT_LE(packet.size(), static_cast<size_t>(g_MaxRecvPackageSize));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(packet.data());
  size_t total = (p[0] << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
  EXPECT_EQ(packet.size(), total);
  // The cut must fall before the last item: the total still matches the packet size, bytes 14-15
  // still equal the total less the 22-byte header, and "update.3" still ends the packet whole.
  EXPECT_EQ(total - 22, static_cast<size_t>((p[14] << 8) | p[15]));
  EXPECT_EQ("update.3", packet.substr(packet.size() - 8));
}

TEST_F(ReportInfoTest, ReportNeedsEndpointAndEngine) {
  // A report needs the dispatcher first and then a host, and the return code tells which one was
  // missing; a host name that is set but unusable fails with yet another code.
  EXPECT_EQ(3, report_->ReportError(5));  // no network engine
  PackageDispatch* dispatch = PackageDispatch::CreateInstance();
  ASSERT_EQ(0, dispatch->InitPackageDispatch());
  EXPECT_EQ(2, report_->ReportError(5));  // no endpoint host yet
  report_->SetReportServer("no-such-host.invalid");
  EXPECT_EQ(25, report_->ReportError(5));
}

// An endpoint that takes packets and never answers holds at most 64
// report connections; reports beyond them are dropped, not queued.
TEST_F(ReportInfoTest, ReportsToASilentEndpointStayBounded) {
  std::atomic<bool> release{false};
  std::atomic<int> accepted{0};
  TestServer endpoint(
      [&](int, const std::string&) {
        accepted++;
        while (!release) TestServer::Pause(5);
      },
      g_ReportServerPort, true, 30);
  ASSERT_TRUE(endpoint.ok());
  PackageDispatch* dispatch = PackageDispatch::CreateInstance();
  ASSERT_EQ(0, dispatch->InitPackageDispatch());
  report_->SetReportServer("127.0.0.1");
  int dropped = 0;
  for (int i = 0; i < 70; i++) {
    int rc = report_->ReportError(i);
    if (rc != 0) {
      EXPECT_EQ(4097, rc);
      dropped++;
    }
  }
  // 70 reports against 64 held connections: the 6 beyond the limit return 4097 at once.
  EXPECT_EQ(6, dropped);
  // Waits up to 500 × 10 ms for all 64 held connections to reach the script.
  for (int i = 0; i < 500 && accepted < 64; i++) TestServer::Pause(10);
  EXPECT_EQ(64, accepted.load());
  // The server's destructor joins its workers, which spin until this flag is set; without it,
  // leaving the test would hang.
  release = true;
}

TEST_F(ReportInfoTest, ReportsReachTheEndpointWhole) {
  std::mutex mu;
  std::vector<std::string> packets;
  TestServer endpoint(
      [&](int, const std::string& packet) {
        std::lock_guard<std::mutex> lock(mu);
        packets.push_back(packet);
      },
      g_ReportServerPort, true, 49);
  ASSERT_TRUE(endpoint.ok());
  PackageDispatch* dispatch = PackageDispatch::CreateInstance();
  ASSERT_EQ(0, dispatch->InitPackageDispatch());
  report_->SetReportServer("127.0.0.1");
  report_->SetAppVersionName("2.1");

  // Several threads report at once; every packet must come out whole.
  std::vector<std::thread> threads;
  // Four threads report codes 100-104, 110-114, 120-124 and 130-134: 20 codes, all different and
  // all below 256.
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; i++) EXPECT_EQ(0, report_->ReportError(100 + t * 10 + i));
    });
  }
  for (std::thread& t : threads) t.join();
  // Polls up to 5 s for all 20 packets, holding mu only for each check so the server's workers can
  // keep appending.
  for (int i = 0; i < 500; i++) {
    {
      std::lock_guard<std::mutex> lock(mu);
      if (packets.size() == 20) break;
    }
    TestServer::Pause(10);
  }
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(20u, packets.size());
  std::set<int> codes;
  for (const std::string& packet : packets) {
    ASSERT_EQ(49u, packet.size());
    // Byte 26 is the first value byte after the 22-byte header and the 4-byte item head, the low
    // byte of the little-endian code; since every code is below 256, it is the whole code.
    int code = static_cast<unsigned char>(packet[26]);
    codes.insert(code);
    // Rebuilding the image for the same code must give the same bytes, so no packet mixes parts of
    // reports sent at the same time.
    std::string again = Fill(report_, code);
    EXPECT_EQ(again, packet);
  }
  // Twenty distinct codes among twenty packets: none lost and none sent twice.
  EXPECT_EQ(20u, codes.size());
}

}  // namespace
