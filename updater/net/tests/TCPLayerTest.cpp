// The socket layer on its own: connection outcomes, sends, receives, peer
// closes, release and stop, all through the five callbacks.

#include <dirent.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ReportInfo.h"
#include "TestServer.h"
#include "net/TCPLayer.h"

namespace {

struct Call {
  char kind;  // r(eceived) s(ent) c(onnected) x (closed)
  int socket;
  std::string data;
};

std::mutex g_mu;
std::condition_variable g_cv;
std::vector<Call> g_calls;
TCPLayer* g_layer = nullptr;
// Sends made from inside the connection callback (select thread, lock held),
// i.e. certainly before the socket is next seen writable.
int g_sendsOnConnect = 0;

void Record(Call c) {
  std::lock_guard<std::mutex> lock(g_mu);
  g_calls.push_back(c);
  g_cv.notify_all();
}
int OnRecv(int s, char* d, int n) {
  Record({'r', s, std::string(d, static_cast<size_t>(n))});
  return 0;
}
int OnSent(int s) {
  Record({'s', s, ""});
  return 0;
}
int OnAccept(int, unsigned short, const char*) { return 0; }
int OnConnect(int s, bool) {
  for (int i = 0; i < g_sendsOnConnect; i++) g_layer->SendData(s, "ab", 2);
  Record({'c', s, ""});
  return 0;
}
int OnClose(int s) {
  Record({'x', s, ""});
  return 0;
}

int Count(char kind) {
  std::lock_guard<std::mutex> lock(g_mu);
  int n = 0;
  for (const Call& c : g_calls) n += c.kind == kind;
  return n;
}
bool WaitCount(char kind, int n, int ms = 5000) {
  std::unique_lock<std::mutex> lock(g_mu);
  return g_cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    int got = 0;
    for (const Call& c : g_calls) got += c.kind == kind;
    return got >= n;
  });
}
std::string Received() {
  std::lock_guard<std::mutex> lock(g_mu);
  std::string all;
  for (const Call& c : g_calls) {
    if (c.kind == 'r') all += c.data;
  }
  return all;
}
int OpenDescriptors() {
  int n = 0;
  DIR* dir = opendir("/proc/self/fd");
  while (dir != nullptr && readdir(dir) != nullptr) n++;
  if (dir != nullptr) closedir(dir);
  return n;
}

class TCPLayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> lock(g_mu);
      g_calls.clear();
    }
    g_sendsOnConnect = 0;
    layer_ = new TCPLayer;
    g_layer = layer_;
    layer_->SetCallback(OnRecv, OnSent, OnAccept, OnConnect, OnClose);
    ASSERT_EQ(0, layer_->InitTCPLayer());
  }
  void TearDown() override {
    layer_->Stop();
    layer_->UnInitTCPLayer();
    delete layer_;
    g_layer = nullptr;
    ReportInfo::ReleaseInstance();
  }
  TCPLayer* layer_ = nullptr;
};

TEST_F(TCPLayerTest, AddressMustBeDottedIPv4) {
  int before = OpenDescriptors();
  int sock = -1;
  EXPECT_EQ(4102, layer_->ConnectServer("localhost", 80, &sock));
  EXPECT_EQ(4102, layer_->ConnectServer("300.1.1.1", 80, &sock));
  EXPECT_EQ(-1, sock);
  EXPECT_EQ(before, OpenDescriptors());
  EXPECT_EQ(4096, layer_->SendData(12345, "x", 1));
}

TEST_F(TCPLayerTest, RefusedConnectionGivesOneCloseCallbackOnly) {
  RefusingPort refusing;
  int sock = -1;
  ASSERT_EQ(0, layer_->ConnectServer("127.0.0.1", refusing.port(), &sock));
  ASSERT_TRUE(WaitCount('x', 1));
  TestServer::Pause(100);
  EXPECT_EQ(1, Count('x'));
  EXPECT_EQ(0, Count('c'));
  EXPECT_EQ(0, Count('r'));
}

TEST_F(TCPLayerTest, ConnectSendReceiveAndPeerClose) {
  TestServer server([](int fd, const std::string& request) {
    TestServer::WriteAll(fd, "echo:" + request);
    TestServer::Pause(100);
  });
  g_sendsOnConnect = 2;
  int sock = -1;
  ASSERT_EQ(0, layer_->ConnectServer("127.0.0.1", server.port(), &sock));
  ASSERT_TRUE(WaitCount('c', 1));
  ASSERT_TRUE(WaitCount('s', 1));
  // The request only ends with the blank line sent now.
  ASSERT_EQ(0, layer_->SendData(sock, "\r\n\r\n", 4));
  ASSERT_TRUE(WaitCount('x', 1));
  EXPECT_EQ("echo:abab\r\n\r\n", Received());
  EXPECT_EQ(1, Count('c'));
  // Two sends before the socket was writable again: one completion; then
  // one more for the last send.
  EXPECT_EQ(2, Count('s'));
  std::lock_guard<std::mutex> lock(g_mu);
  for (const Call& c : g_calls) EXPECT_EQ(sock, c.socket);
  EXPECT_EQ('x', g_calls.back().kind);
}

TEST_F(TCPLayerTest, LargeSendIsWrittenCompletely) {
  const size_t kSize = 6 << 20;  // more than a loopback send buffer takes at once
  std::string payload(kSize, '\0');
  for (size_t i = 0; i < kSize; i++) payload[i] = static_cast<char>(i * 7 + (i >> 12));
  std::string got;
  std::atomic<bool> served{false};
  TestServer server(
      [&](int fd, const std::string& first) {
        got = first;
        // Read slowly at first, so the sender's buffer fills up. Then plain
        // reads: a reader that searches all it has for a header end after
        // every read is quadratic, minutes under qemu.
        TestServer::Pause(200);
        got.reserve(kSize);
        char buf[65536];
        while (got.size() < kSize) {
          pollfd p{fd, POLLIN, 0};
          if (poll(&p, 1, 20000) <= 0) break;
          ssize_t n = recv(fd, buf, sizeof(buf), 0);
          if (n <= 0) break;
          got.append(buf, static_cast<size_t>(n));
        }
        served = true;
      },
      0, false, 1);
  int sock = -1;
  ASSERT_EQ(0, layer_->ConnectServer("127.0.0.1", server.port(), &sock));
  ASSERT_TRUE(WaitCount('c', 1));
  ASSERT_EQ(0, layer_->SendData(sock, payload.data(), static_cast<int>(payload.size())));
  ASSERT_TRUE(WaitCount('s', 1, 20000));
  ASSERT_TRUE(WaitCount('x', 1, 20000));
  EXPECT_EQ(1, Count('s'));
  while (!served) TestServer::Pause(5);
  EXPECT_TRUE(got == payload) << "got " << got.size() << " bytes";
}

TEST_F(TCPLayerTest, CloseSocketIsSilentAndStopLeavesSocketsForUnInit) {
  TestServer server([](int, const std::string&) { TestServer::Pause(1000); }, 0, true);
  int first = -1, second = -1;
  ASSERT_EQ(0, layer_->ConnectServer("127.0.0.1", server.port(), &first));
  ASSERT_EQ(0, layer_->ConnectServer("127.0.0.1", server.port(), &second));
  ASSERT_TRUE(WaitCount('c', 2));
  EXPECT_EQ(0, layer_->CloseSocket(first));
  EXPECT_EQ(0, layer_->CloseSocket(first));  // unknown now: ignored
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(0, layer_->Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
  EXPECT_EQ(0, Count('x'));
  EXPECT_EQ(0, layer_->UnInitTCPLayer());
  EXPECT_EQ(1, Count('x'));
  std::lock_guard<std::mutex> lock(g_mu);
  EXPECT_EQ(second, g_calls.back().socket);
}

}  // namespace
