// The service thread over real loopback UDP with a recording backend: start,
// a client's "quit", close and restart, reports to the latest requester, and
// commands racing with reports and with the holder of the library lock.

#include <android/log.h>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "CommandService.h"
#include "CommandThread.h"
#include "FakeBackend.h"
#include "LogCapture.h"
#include "LoopbackUdpClient.h"
#include "WaitUntil.h"

namespace {

// Every test uses this one loopback port; TearDown closes the service after each test, so the next
// test's Start can bind the same port again.
constexpr int kPort = 42823;

// Waits until the thread listens (or gives up after 3 s).
bool WaitListening() {
  // Start returns before the service thread has bound its socket, so tests wait for IsListening
  // before sending; a datagram sent earlier could reach an unbound port and get no reply.
  return WaitUntil([] { return CommandService_IsListening(); }, 3000);
}

class CommandThreadTest : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends a test early, so a failed test does not leave the thread holding
  // the port.
  void TearDown() override { CommandService_Close(); }
  FakeBackend backend_;
};

TEST_F(CommandThreadTest, AnswersOverUdpAndNoClientCanStopIt) {
  ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
  ASSERT_TRUE(WaitListening());
  LoopbackUdpClient client(kPort);
  // FakeBackend's param_value and get_result both start at 0, giving the value 0.000000 and the
  // trailing result 0.
  EXPECT_EQ(client.Request("get,5"), "getResp,5,0.000000,0");
  // Delimiters only, an empty datagram and 1500 bytes (above kMaxRequestBytes) all get the parsing
  // error, and the thread keeps serving.
  EXPECT_EQ(client.Request(",\n"), "error,parsing error");
  EXPECT_EQ(client.Request(std::string()), "error,parsing error");
  EXPECT_EQ(client.Request(std::string(1500, 'x')), "error,parsing error");
  // "quit" is answered like an unknown command; the next get and the two state checks show the
  // thread did not stop.
  EXPECT_EQ(client.Request("quit"), "error,invalid command");
  EXPECT_EQ(client.Request("get,5"), "getResp,5,0.000000,0");
  EXPECT_TRUE(CommandService_IsListening());
  EXPECT_TRUE(CommandService_IsRunning());
}

TEST_F(CommandThreadTest, CloseWakesTheReceiveAndStartListensAgain) {
  LogCapture log(PrivateLogPath("cmdservice_thread"));
  ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
  ASSERT_TRUE(WaitListening());
  // Close has to wake the thread blocked in its receive; IsListening is already false when Close
  // returns.
  CommandService_Close();
  EXPECT_FALSE(CommandService_IsListening());
  auto debug = log.Texts("Sensors", ANDROID_LOG_DEBUG);
  ASSERT_GE(debug.size(), 4u);
  // The last debug line comes from Close after the join, so the thread's own exit and
  // socket-closing lines come before it.
  EXPECT_EQ(debug.back(), "Tavi_CommandClose: exiting\n");
  EXPECT_TRUE(log.Contains("Sensors", "Tavi_CommandClose: joining thread\n"));
  EXPECT_TRUE(log.Contains("Sensors", "Tavi_CommandThread: exiting\n"));
  bool closed = false;
  for (const std::string& line : debug) {
    closed = closed || line.rfind("Tavi_CommandThread: closing socket: ", 0) == 0;
  }
  EXPECT_TRUE(closed);

  LoopbackUdpClient client(kPort);
  EXPECT_EQ(client.Request("get,1", 200), "<none>");
  ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
  ASSERT_TRUE(WaitListening());
  EXPECT_EQ(client.Request("get,1"), "getResp,1,0.000000,0");
  // Closing twice is harmless.
  CommandService_Close();
  EXPECT_FALSE(CommandService_IsRunning());
  // After the first Close IsRunning is false; the second Close has no thread to join and must
  // still return.
  CommandService_Close();
}

TEST_F(CommandThreadTest, CloseRightAfterStartDoesNotHang) {
  // Twenty rounds of Start and an immediate Close, without waiting for the listener, so Close may
  // come before the thread reaches its receive.
  for (int i = 0; i < 20; i++) {
    ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
    CommandService_Close();
    EXPECT_FALSE(CommandService_IsListening());
  }
}

TEST_F(CommandThreadTest, BindFailureEndsTheThread) {
  LogCapture log(PrivateLogPath("cmdservice_bind"));
  LoopbackUdpClient squatter(kPort);
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(kPort);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Another socket holds the port first, so the service thread's own bind fails with errno 98.
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // Start still returns 0: the bind happens inside the thread, which logs the error and exits.
  ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
  WaitUntil([&] { return log.Contains("Sensors", "Tavi_CommandThread: exiting\n"); }, 3000);
  EXPECT_TRUE(log.Contains("Sensors", "Tavi_CommandThread: error on bind(): 98 = Address already in use"));
  EXPECT_FALSE(CommandService_IsListening());
  WaitUntil([] { return !CommandService_IsRunning(); }, 3000);
  EXPECT_FALSE(CommandService_IsRunning());  // the daemon sees it ended
  CommandService_Close();
  // The port's owner was not sent a "quit".
  pollfd p{fd, POLLIN, 0};
  // A poll timeout of 100 ms returning 0 means no datagram arrived at the socket that holds the
  // port.
  EXPECT_EQ(poll(&p, 1, 100), 0);
  close(fd);
}

TEST_F(CommandThreadTest, ReportsGoToTheLatestRequesterOnlyAfterARequest) {
  ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
  ASSERT_TRUE(WaitListening());
  LoopbackUdpClient first(kPort);
  LoopbackUdpClient second(kPort);
  // No client has sent a request yet, so the service has no address and the report is dropped.
  Tavi_CommandSendStatus(0, -1);
  EXPECT_EQ(first.Receive(200), "<none>");

  // The request makes `first` the client; the fake's zeroed cached_mag gives six zeros.
  EXPECT_EQ(first.Request("calGet,2"),
            "calGetResp,2,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000");
  Tavi_CommandSendStatus(1, 3);
  EXPECT_EQ(first.Receive(), "TaviDSvcStaInd,1,3");

  // Selector 9 gets no reply, but the sender still replaces `first` as the client; the 100 ms
  // sleep lets the thread receive it before the reports go out.
  second.Send("calGet,9");  // no reply, but it becomes the client
  usleep(100000);
  const float values[6] = {1, 2, 3, 4, 5, 6};
  Tavi_CommandSendMagCal(2, values);
  Tavi_CommandSendCalDebug(2, values);
  Tavi_CommandSendAccelCal(0, 10, -20, 30);
  EXPECT_EQ(second.Receive(), "calGetResp,2,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000");
  EXPECT_EQ(second.Receive(), "calDebug,2,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000");
  // The three reports arrive as separate datagrams in call order; accel offsets are printed as
  // integers, mag values with six decimals.
  EXPECT_EQ(second.Receive(), "calGetResp,0,10,-20,30");
  EXPECT_EQ(first.Receive(200), "<none>");

  CommandService_Close();
  Tavi_CommandSendStatus(1, 2);  // no socket any more
  EXPECT_EQ(second.Receive(200), "<none>");
}

// Commands arrive while another thread holds the library lock and sends
// reports, as the daemon's cycle does; run under ThreadSanitizer.
TEST_F(CommandThreadTest, CommandsInterleaveWithTheCycle) {
  ASSERT_EQ(CommandService_Start(kPort, &backend_), 0);
  ASSERT_TRUE(WaitListening());
  std::atomic<bool> stop{false};
  // Holds backend_'s lock while it sends a status report, as the daemon's cycle does, and pauses
  // 200 µs between rounds.
  std::thread cycle([&] {
    while (!stop.load()) {
      backend_.Lock();
      Tavi_CommandSendStatus(1, 3);
      backend_.Unlock();
      usleep(200);
    }
  });
  LoopbackUdpClient client(kPort);
  int answered = 0;
  for (int i = 0; i < 50; i++) {
    client.Send("set,4," + std::to_string(i));
    for (;;) {
      std::string reply = client.Receive();
      if (reply == "<none>") break;
      if (reply.rfind("setResp,", 0) == 0) {
        answered++;
        break;
      }
      EXPECT_EQ(reply, "TaviDSvcStaInd,1,3");
    }
  }
  stop.store(true);
  cycle.join();
  // All 50 sets were answered, and no library call ran while the lock was free.
  EXPECT_EQ(answered, 50);
  EXPECT_EQ(backend_.unlocked_calls(), 0);
}

}  // namespace
