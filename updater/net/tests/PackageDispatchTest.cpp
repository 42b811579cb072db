// Task dispatch end to end over loopback TCP: real sockets, the select and
// handler threads, small scripted servers, and the statistics endpoint on
// its fixed port (the test runs in a network namespace of its own).

#include <arpa/inet.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "RecordingListener.h"
#include "ReportInfo.h"
#include "TestServer.h"
#include "net/DNSManager.h"
#include "net/Globals.h"
#include "net/HalyardLog.h"
#include "net/PackageDispatch.h"
#include "net/TCPLayer.h"

namespace {

std::string Request(const std::string& path) {
  return "GET " + path + " HTTP/1.1\r\nHost: test\r\nAccept: */*\r\n\r\n";
}

// Result codes carried by the report packets the endpoint received. The
// endpoint answers every packet with an error status, which must never turn
// into another report.
class ReportSink {
 public:
  ReportSink()
      : server_(
            [this](int fd, const std::string& packet) {
              Add(packet);
              TestServer::WriteAll(fd, "HTTP/1.1 500 Oops\r\n\r\n");
              TestServer::Pause(50);
            },
            g_ReportServerPort, false, 30) {}
  bool ok() const { return server_.ok(); }
  std::vector<int> Codes() {
    std::lock_guard<std::mutex> lock(mu_);
    return codes_;
  }
  bool WaitForCount(size_t n, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      if (Codes().size() >= n) return true;
      TestServer::Pause(10);
    }
    return false;
  }

 private:
  void Add(const std::string& packet) {
    if (packet.size() != 30) return;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(packet.data()) + 26;
    int code = p[0] | (p[1] << 8) | (p[2] << 16) | (p[3] << 24);
    std::lock_guard<std::mutex> lock(mu_);
    codes_.push_back(code);
  }
  std::mutex mu_;
  std::vector<int> codes_;
  TestServer server_;
};

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sink_.ok()) << "statistics port busy";
    report_ = ReportInfo::CreateInstance();
    report_->SetReportServer("127.0.0.1");
    dispatch_ = PackageDispatch::CreateInstance();
    ASSERT_EQ(0, dispatch_->InitPackageDispatch());
  }
  void TearDown() override {
    if (dispatch_ != nullptr) {
      dispatch_->Stop();
      dispatch_->UnInitPackageDispatch();
    }
    PackageDispatch::ReleaseInstance();
    ReportInfo::ReleaseInstance();
  }

  int Create(PackageType type, unsigned short port, const std::string& key,
             NetworkListener* listener) {
    std::string request = Request(key);
    return dispatch_->CreateDownlandTask(type, "127.0.0.1", port, key.c_str(), request.data(),
                                         static_cast<int>(request.size()), listener);
  }
  static bool WaitForTasks(int n, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (PackageDispatch::TaskCount() != n) {
      if (std::chrono::steady_clock::now() > until) return false;
      TestServer::Pause(5);
    }
    return true;
  }

  ReportSink sink_;
  ReportInfo* report_ = nullptr;
  PackageDispatch* dispatch_ = nullptr;
  RecordingListener listener_;
};

TEST_F(DispatchTest, HeaderInTwoReadsThenBodyOfContentLength) {
  TestServer server([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Le");
    TestServer::Pause(100);
    TestServer::WriteAll(fd, "ngth: 11\r\n\r\nhello");
    TestServer::Pause(100);
    TestServer::WriteAll(fd, " world");
    TestServer::Pause(300);
  });
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/list?a=1", &listener_));
  ASSERT_TRUE(listener_.WaitForCount(1));
  std::vector<ListenerCall> calls = listener_.Calls();
  EXPECT_EQ(ListenerCall::kRealData, calls[0].kind);
  EXPECT_EQ("/list?a=1", calls[0].key);
  EXPECT_EQ(200, calls[0].status);
  EXPECT_EQ("hello world", calls[0].data);
  // The finished task is removed while the server still holds the socket.
  EXPECT_TRUE(WaitForTasks(0, 250));
  ASSERT_EQ(1u, server.requests().size());
  EXPECT_EQ(Request("/list?a=1"), server.requests()[0]);
  // An incomplete header is no error worth reporting.
  TestServer::Pause(100);
  EXPECT_TRUE(sink_.Codes().empty());
}

TEST_F(DispatchTest, ReplyWithoutLengthIsDeliveredUnchangedAtEndMarker) {
  const std::string body = "5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n";
  TestServer server([&](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel");
    TestServer::Pause(80);
    TestServer::WriteAll(fd, "lo\r\n6\r\n world\r\n0\r\n");
    TestServer::Pause(80);
    TestServer::WriteAll(fd, "\r\n");
    TestServer::Pause(80);
    TestServer::WriteAll(fd, "0\r\n\r\n");  // after the end: ignored
    TestServer::Pause(200);
  });
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/chunked", &listener_));
  ASSERT_TRUE(listener_.WaitForCount(1));
  // The task stays until the server closes; nothing more is delivered.
  EXPECT_TRUE(WaitForTasks(0));
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(200, calls[0].status);
  EXPECT_EQ(body, calls[0].data);
}

// A chunk whose content ends with "0\r\n" puts the end marker at a read
// boundary in the middle of the body; a chunked reply is delivered only at
// its real end. Without "transfer-encoding: chunked" the marker alone ends
// the body, as before. A chunked file is streamed without its framing, its
// size announced just before the last piece.
TEST_F(DispatchTest, EndMarkerInsideChunkedContentDoesNotEndTheBody) {
  const std::string head = "4\r\nx0\r\n\r\n";
  const std::string rest = "2\r\nok\r\n0\r\n\r\n";
  TestServer server(
      [&](int fd, const std::string& request) {
        bool plain = request.find("/plain") != std::string::npos;
        TestServer::WriteAll(fd, std::string("HTTP/1.1 200 OK\r\n") +
                                     (plain ? "" : "Transfer-Encoding: Chunked\r\n") + "\r\n" +
                                     head);
        TestServer::Pause(150);
        TestServer::WriteAll(fd, rest);
        TestServer::Pause(100);
      },
      0, true);
  RecordingListener file;
  RecordingListener plain;
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/chunked", &listener_));
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/chunked.so", &file));
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/plain", &plain));
  ASSERT_TRUE(WaitForTasks(0));
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ListenerCall::kRealData, calls[0].kind);
  EXPECT_EQ(200, calls[0].status);
  EXPECT_EQ(head + rest, calls[0].data);

  calls = file.Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ("x0\r\n", calls[0].data);
  EXPECT_EQ(0, calls[0].status);
  EXPECT_EQ(ListenerCall::kFileSize, calls[1].kind);
  EXPECT_EQ(6, calls[1].size);
  EXPECT_EQ("ok", calls[2].data);
  EXPECT_EQ(0, calls[2].status);

  calls = plain.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(head, calls[0].data);
}

TEST_F(DispatchTest, FileReplyAnnouncesSizeThenStreamsPieces) {
  std::string content;
  for (int i = 0; i < 10000; i++) content.push_back(static_cast<char>('a' + i % 26));
  TestServer server([&](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" +
                                 content.substr(0, 3000));
    TestServer::Pause(50);
    TestServer::WriteAll(fd, content.substr(3000, 5000));
    TestServer::Pause(50);
    // More than announced: the surplus is not part of the file.
    TestServer::WriteAll(fd, content.substr(8000) + "EXTRA");
    TestServer::Pause(300);
  });
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/files/lib.so", &listener_));
  ASSERT_TRUE(listener_.WaitFor([](const std::vector<ListenerCall>& calls) {
    size_t got = 0;
    for (const ListenerCall& c : calls) got += c.data.size();
    return got >= 10000;
  }));
  EXPECT_TRUE(WaitForTasks(0));
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(ListenerCall::kFileSize, calls[0].kind);
  EXPECT_EQ("/files/lib.so", calls[0].key);
  EXPECT_EQ(10000, calls[0].size);
  std::string assembled;
  for (size_t i = 1; i < calls.size(); i++) {
    EXPECT_EQ(ListenerCall::kRealData, calls[i].kind);
    EXPECT_EQ(0, calls[i].status);
    EXPECT_EQ(PACKAGE_FILE, calls[i].type);
    assembled += calls[i].data;
  }
  EXPECT_EQ(content, assembled);
}

TEST_F(DispatchTest, RedirectsGoToListenerWithTaskPort) {
  auto redirect = [](const char* status, const char* location) {
    return [=](int fd, const std::string&) {
      TestServer::WriteAll(fd, std::string("HTTP/1.1 ") + status +
                                   "\r\nContent-Location: /wrong\r\nLocation: " + location +
                                   "\r\n\r\n0\r\n\r\n");
      TestServer::Pause(300);
    };
  };
  TestServer found(redirect("302 Found", "http://Mirror.example/Files/New.so"));
  TestServer moved(redirect("301 Moved Permanently", "http://other/Path"));
  RecordingListener second;
  ASSERT_EQ(0, Create(PACKAGE_FILE, found.port(), "/a.so", &listener_));
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, moved.port(), "/b", &second));
  ASSERT_TRUE(listener_.WaitForCount(1));
  ASSERT_TRUE(second.WaitForCount(1));
  EXPECT_TRUE(WaitForTasks(0));

  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());  // the body after the header is not delivered
  EXPECT_EQ(ListenerCall::kRedirect, calls[0].kind);
  EXPECT_EQ("/a.so", calls[0].key);
  EXPECT_EQ(PACKAGE_FILE, calls[0].type);
  EXPECT_EQ("http://Mirror.example/Files/New.so", calls[0].location);
  EXPECT_EQ(found.port(), calls[0].port);

  calls = second.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ListenerCall::kRedirect, calls[0].kind);
  EXPECT_EQ("http://other/Path", calls[0].location);
  EXPECT_EQ(moved.port(), calls[0].port);
  EXPECT_TRUE(sink_.Codes().empty());
}

TEST_F(DispatchTest, ListenerMayCreateTaskFromInsideACallback) {
  TestServer target([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    TestServer::Pause(200);
  });
  std::string location = "/moved";
  TestServer origin([&](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + location + "\r\n\r\n");
    TestServer::Pause(200);
  });
  RecordingListener last;
  std::atomic<int> created{-1};
  listener_.onRedirect = [&](const ListenerCall& c) {
    // Runs on the handler thread under the task-table lock.
    created = Create(PACKAGE_MESSAGE, target.port(), c.location, &last);
  };
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, origin.port(), "/start", &listener_));
  ASSERT_TRUE(last.WaitForCount(1));
  EXPECT_EQ(0, created.load());
  EXPECT_EQ("ok", last.Calls()[0].data);
  EXPECT_EQ("/moved", last.Calls()[0].key);
  EXPECT_EQ(Request("/moved"), target.requests().at(0));
}

// Each reply's callback starts the next task while the server has already
// closed the previous connection: descriptor numbers get reused at once, and
// the old connection's leftover events must not touch the new task.
class ChainListener : public NetworkListener {
 public:
  ChainListener(PackageDispatch* dispatch, unsigned short port, int total)
      : dispatch_(dispatch), port_(port), total_(total) {}
  int Start() { return Next(); }
  int RealData(PackageType, const char*, int, int status, const char* data, int length) override {
    if (status == 200 && std::string(data, static_cast<size_t>(length)) == "ok") done_++;
    if (done_ < total_) Next();
    return 0;
  }
  int SetFileSize(const char*, int) override { return 0; }
  int RedirectRequest(const char*, unsigned, PackageType, const char*, unsigned) override {
    return 0;
  }
  std::atomic<int> done_{0};

 private:
  int Next() {
    std::string key = "/chain/" + std::to_string(started_++);
    std::string request = Request(key);
    return dispatch_->CreateDownlandTask(PACKAGE_MESSAGE, "127.0.0.1", port_, key.c_str(),
                                         request.data(), static_cast<int>(request.size()), this);
  }
  PackageDispatch* dispatch_;
  unsigned short port_;
  int total_;
  int started_ = 0;
};

TEST_F(DispatchTest, ChainedTasksOnReusedDescriptorsAllComplete) {
  TestServer server([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  });
  const int kChain = 30;
  ChainListener chain(dispatch_, server.port(), kChain);
  ASSERT_EQ(0, chain.Start());
  for (int i = 0; i < 1000 && chain.done_ < kChain; i++) TestServer::Pause(10);
  EXPECT_EQ(kChain, chain.done_.load());
  EXPECT_TRUE(WaitForTasks(0));
  EXPECT_TRUE(sink_.Codes().empty());
}

TEST_F(DispatchTest, ErrorStatusGivesStatusWithoutDataAndReportsSeven) {
  TestServer server([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot");
    TestServer::Pause(60);
    TestServer::WriteAll(fd, " found");  // more body must not repeat the news
    TestServer::Pause(300);
  });
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/missing", &listener_));
  ASSERT_TRUE(listener_.WaitForCount(1));
  ASSERT_TRUE(sink_.WaitForCount(1));
  EXPECT_TRUE(WaitForTasks(0));
  TestServer::Pause(100);
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(404, calls[0].status);
  EXPECT_TRUE(calls[0].nullData);
  EXPECT_EQ(std::vector<int>{7}, sink_.Codes());
}

TEST_F(DispatchTest, ListenerFailureIsReported) {
  listener_.realDataResult = 33;
  TestServer server([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    TestServer::Pause(200);
  });
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/x", &listener_));
  ASSERT_TRUE(sink_.WaitForCount(1));
  EXPECT_EQ(std::vector<int>{33}, sink_.Codes());
}

// The refused address is forgotten by the name cache (its names are looked
// up again next time); other answers stay.
TEST_F(DispatchTest, RefusedConnectionEndsWithOneTaskClosed) {
  RefusingPort refusing;
  listener_.closedResult = 4106;
  DNSManager::ClearCache();
  ASSERT_EQ(0, DNSManager::InsertNewARPTable("name.test", "127.0.0.1"));
  ASSERT_EQ(0, DNSManager::InsertNewARPTable("other.test", "10.1.2.3"));
  ASSERT_EQ(0, Create(PACKAGE_FILE, refusing.port(), "/refused", &listener_));
  EXPECT_TRUE(WaitForTasks(0));
  ASSERT_TRUE(listener_.WaitForCount(1));
  ASSERT_TRUE(sink_.WaitForCount(1));
  TestServer::Pause(100);
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ListenerCall::kClosed, calls[0].kind);
  EXPECT_EQ("/refused", calls[0].key);
  EXPECT_EQ(PACKAGE_FILE, calls[0].type);
  EXPECT_EQ(std::vector<int>{4106}, sink_.Codes());  // its result is reported
  char address[20] = {0};
  EXPECT_EQ(27, DNSManager::SearchIPFromARPList("name.test", address));
  EXPECT_EQ(0, DNSManager::SearchIPFromARPList("other.test", address));
  DNSManager::ClearCache();
}

// The rate floor (lowered here to 1 KiB per 1 s period) ends a reply that
// dribbles, but not one that is slow and steady: about 10 KB/s in 100-byte
// writes for 3 s, with a 0.6 s stall in the middle, arrives whole.
TEST_F(DispatchTest, RateFloorCutsADribbleButNotASlowSteadyReply) {
  TCPLayer::SetRateFloor(1024, 1);
  const int kPieces = 300;
  TestServer slow([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                 std::to_string(kPieces * 100) + "\r\n\r\n");
    for (int i = 0; i < kPieces; i++) {
      TestServer::WriteAll(fd, std::string(100, 'a' + i % 26));
      TestServer::Pause(i == kPieces / 2 ? 600 : 10);
    }
    TestServer::Pause(300);
  });
  TestServer dribble([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    for (int i = 0; i < 40; i++) {
      TestServer::WriteAll(fd, "x");
      TestServer::Pause(100);
    }
  });
  RecordingListener dribbled;
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, slow.port(), "/slow", &listener_));
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, dribble.port(), "/dribble", &dribbled));
  ASSERT_TRUE(WaitForTasks(0, 10000));
  TCPLayer::SetRateFloor(g_RateFloorBytes, g_RateFloorSeconds);
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ListenerCall::kRealData, calls[0].kind);
  EXPECT_EQ(static_cast<size_t>(kPieces * 100), calls[0].data.size());
  calls = dribbled.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ListenerCall::kClosed, calls[0].kind);
}

TEST_F(DispatchTest, PeerClosingEarlyEndsWithTaskClosed) {
  TestServer server([](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
  });
  RecordingListener file;
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/short", &listener_));
  ASSERT_TRUE(WaitForTasks(0));
  ASSERT_TRUE(listener_.WaitForCount(1));
  // An incomplete message is never delivered, only announced as closed.
  std::vector<ListenerCall> calls = listener_.Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(ListenerCall::kClosed, calls[0].kind);
  EXPECT_EQ("/short", calls[0].key);

  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/short.so", &file));
  ASSERT_TRUE(WaitForTasks(0));
  ASSERT_TRUE(file.WaitForCount(3));
  calls = file.Calls();
  ASSERT_EQ(3u, calls.size());
  EXPECT_EQ(100, calls[0].size);
  EXPECT_EQ("0123456789", calls[1].data);
  EXPECT_EQ(ListenerCall::kClosed, calls[2].kind);
  EXPECT_EQ("/short.so", calls[2].key);

  // Closed before the header was complete.
  TestServer mute([](int fd, const std::string&) { TestServer::WriteAll(fd, "HTTP/1.1 200"); });
  RecordingListener early;
  ASSERT_EQ(0, Create(PACKAGE_FILE, mute.port(), "/mute", &early));
  ASSERT_TRUE(early.WaitForCount(1));
  EXPECT_EQ(ListenerCall::kClosed, early.Calls()[0].kind);
  EXPECT_TRUE(sink_.Codes().empty());
}

// Replies handed over whole are never followed by TaskClosed, even though
// their connections close afterwards.
TEST_F(DispatchTest, CompleteRepliesAreNotFollowedByTaskClosed) {
  TestServer server(
      [](int fd, const std::string& request) {
        if (request.find("/chunked") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                   "2\r\nok\r\n0\r\n\r\n");
        } else if (request.find("/moved") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 302 Found\r\nLocation: http://h/p\r\n\r\n");
        } else if (request.find("/gone") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 404 Not Found\r\n\r\n");
        } else if (request.find("/empty") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        } else {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        }
        TestServer::Pause(30);
      },
      0, true);
  for (const char* key : {"/chunked", "/moved", "/gone", "/empty", "/whole"}) {
    ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), key, &listener_));
    ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), key, &listener_));
  }
  ASSERT_TRUE(WaitForTasks(0));
  TestServer::Pause(100);
  for (const ListenerCall& c : listener_.Calls()) {
    EXPECT_NE(ListenerCall::kClosed, c.kind) << c.key << " type " << c.type;
  }
}

TEST_F(DispatchTest, ArgumentsAreChecked) {
  const char req[] = "GET / HTTP/1.1\r\n\r\n";
  EXPECT_EQ(2, dispatch_->CreateDownlandTask(PACKAGE_MESSAGE, nullptr, 80, "/", req, 4, &listener_));
  EXPECT_EQ(2, dispatch_->CreateDownlandTask(PACKAGE_MESSAGE, "127.0.0.1", 80, nullptr, req, 4,
                                             &listener_));
  EXPECT_EQ(2, dispatch_->CreateDownlandTask(PACKAGE_MESSAGE, "127.0.0.1", 80, "/", req, 0,
                                             &listener_));
  EXPECT_EQ(2, dispatch_->CreateDownlandTask(PACKAGE_MESSAGE, "127.0.0.1", 80, "/", req, 4, nullptr));
  EXPECT_EQ(4102, dispatch_->CreateDownlandTask(PACKAGE_MESSAGE, "update.example", 80, "/", req, 4,
                                                &listener_));
  EXPECT_EQ(0, PackageDispatch::TaskCount());
}

TEST_F(DispatchTest, ManyConcurrentTasksEachGetTheirOwnReply) {
  TestServer server(
      [](int fd, const std::string& request) {
        // Echo the path back as the body, after a little delay.
        size_t start = request.find(' ') + 1;
        std::string path = request.substr(start, request.find(' ', start) - start);
        TestServer::Pause(20);
        TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " +
                                     std::to_string(path.size()) + "\r\n\r\n" + path);
        TestServer::Pause(100);
      },
      0, true);
  const int kTasks = 40;
  for (int i = 0; i < kTasks; i++) {
    ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/task/" + std::to_string(i), &listener_));
  }
  ASSERT_TRUE(listener_.WaitForCount(kTasks, 20000));
  std::vector<bool> seen(kTasks, false);
  for (const ListenerCall& c : listener_.Calls()) {
    EXPECT_EQ(c.key, c.data);
    int n = std::stoi(c.key.substr(6));
    EXPECT_FALSE(seen[n]);
    seen[n] = true;
  }
  EXPECT_TRUE(WaitForTasks(0));
}

TEST_F(DispatchTest, StopJoinsThreadsWithSocketsStillOpen) {
  TestServer silent(
      [](int, const std::string&) { TestServer::Pause(1500); }, 0, true);
  for (int i = 0; i < 5; i++) ASSERT_EQ(0, Create(PACKAGE_MESSAGE, silent.port(), "/wait", &listener_));
  TestServer::Pause(100);
  auto begin = std::chrono::steady_clock::now();
  dispatch_->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(1000));
  EXPECT_EQ(5, PackageDispatch::TaskCount());
  dispatch_->UnInitPackageDispatch();
  EXPECT_EQ(0, PackageDispatch::TaskCount());
  EXPECT_TRUE(listener_.Calls().empty());
  // A stopped engine refuses new work instead of crashing.
  EXPECT_EQ(3, Create(PACKAGE_MESSAGE, silent.port(), "/late", &listener_));
}

// Records the calls of one task into a log the test owns and frees itself
// on the call that ends the task: any later call would touch freed memory
// (ASan), which is what a caller that frees its listener on completion
// meets.
struct CallLog {
  std::mutex mu;
  std::vector<std::string> calls;
  void Add(const std::string& c) {
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back(c);
  }
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> lock(mu);
    return calls;
  }
};

class SelfFreeingListener : public NetworkListener {
 public:
  explicit SelfFreeingListener(CallLog* log) : log_(log) {}
  // A file's pieces are logged as one entry with its last piece.
  int RealData(PackageType type, const char*, int, int status, const char* data,
               int length) override {
    if (data != nullptr) pieces_.append(data, static_cast<size_t>(length));
    bool last = type == PACKAGE_MESSAGE || status != 0 ||
                (expected_ >= 0 && pieces_.size() >= static_cast<size_t>(expected_));
    if (!last) return 0;
    log_->Add("data " + std::to_string(status) + " " + pieces_);
    End();
    return 0;
  }
  int SetFileSize(const char*, int size) override {
    expected_ = size;
    log_->Add("size " + std::to_string(size));
    return 0;
  }
  int RedirectRequest(const char*, unsigned, PackageType, const char* location, unsigned) override {
    log_->Add(std::string("redirect ") + location);
    End();
    return 0;
  }
  int TaskClosed(PackageType, const char*, int) override {
    log_->Add("closed");
    End();
    return 0;
  }

 private:
  void End() {
    log_->Add("end");
    delete this;
  }
  CallLog* log_;
  int expected_ = -1;
  std::string pieces_;
};

// Every way a reply can end ends its task at once, while the server still
// holds the connection and keeps sending: the task leaves the table and its
// listener, freed in its last call, is never called again.
TEST_F(DispatchTest, EveryEndingEndsTheTaskOnceAndAtOnce) {
  std::atomic<bool> release{false};
  TestServer server(
      [&](int fd, const std::string& request) {
        std::string path = request.substr(4, request.find(' ', 4) - 4);
        std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
        if (path == "/sized") reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello";
        if (path == "/marker") reply = "HTTP/1.1 200 OK\r\n\r\n2\r\nok\r\n0\r\n\r\n";
        if (path == "/moved") reply = "HTTP/1.1 302 Found\r\nLocation: http://h/p\r\n\r\n";
        if (path == "/gone") reply = "HTTP/1.1 404 Not Found\r\n\r\n";
        if (path == "/chunked.so") {
          reply = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n";
        }
        TestServer::WriteAll(fd, reply);
        // A reply framed by its end marker alone must not meet more bytes.
        bool more = path != "/marker";
        for (int i = 0; i < 500 && !release; i++) {
          TestServer::Pause(10);
          if (more) TestServer::WriteAll(fd, "0\r\n\r\nmore");
        }
      },
      0, true);
  struct Case {
    const char* key;
    PackageType type;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"/empty.so", PACKAGE_FILE, {"size 0", "data 0 ", "end"}},
      {"/empty", PACKAGE_MESSAGE, {"data 200 ", "end"}},
      {"/sized.so", PACKAGE_FILE, {"size 5", "data 0 hello", "end"}},
      {"/sized", PACKAGE_MESSAGE, {"data 200 hello", "end"}},
      {"/marker", PACKAGE_MESSAGE, {"data 200 2\r\nok\r\n0\r\n\r\n", "end"}},
      {"/chunked.so", PACKAGE_FILE, {"size 3", "data 0 abc", "end"}},
      {"/moved", PACKAGE_FILE, {"redirect http://h/p", "end"}},
      {"/gone", PACKAGE_MESSAGE, {"data 404 ", "end"}},
  };
  std::vector<CallLog> logs(cases.size());
  for (size_t i = 0; i < cases.size(); i++) {
    // "/sized.so" is served as "/sized"; the key is what the listener sees.
    std::string key = cases[i].key;
    std::string served = key == "/sized.so" ? "/sized" : key;
    std::string request = Request(served);
    ASSERT_EQ(0, dispatch_->CreateDownlandTask(cases[i].type, "127.0.0.1", server.port(),
                                               key.c_str(), request.data(),
                                               static_cast<int>(request.size()),
                                               new SelfFreeingListener(&logs[i])));
  }
  EXPECT_TRUE(WaitForTasks(0));
  TestServer::Pause(150);  // the server goes on sending meanwhile
  for (size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(cases[i].calls, logs[i].Get()) << cases[i].key;
  }
  release = true;
}

// A listener may go away while its task runs: once CancelTask returns the
// engine never calls it again, and the call running on the handler thread
// has returned.
class SlowListener : public NetworkListener {
 public:
  int RealData(PackageType, const char*, int, int, const char*, int) override {
    calls++;
    inside = true;
    TestServer::Pause(100);
    inside = false;
    return 0;
  }
  int SetFileSize(const char* key, int) override {
    if (cancelInSize) PackageDispatch::GetInstance()->CancelTask(this, key);
    return 0;
  }
  int RedirectRequest(const char*, unsigned, PackageType, const char*, unsigned) override {
    return 0;
  }
  int TaskClosed(PackageType, const char*, int) override {
    calls++;
    return 0;
  }
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  bool cancelInSize = false;
};

TEST_F(DispatchTest, CancelledTaskNeverCallsItsListenerAgain) {
  std::atomic<bool> release{false};
  TestServer server(
      [&](int fd, const std::string&) {
        TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000000\r\n\r\n");
        for (int i = 0; i < 1000 && !release; i++) {
          TestServer::WriteAll(fd, std::string(1000, 'x'));
          TestServer::Pause(5);
        }
      },
      0, true);
  SlowListener* slow = new SlowListener;
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/stream.so", slow));
  for (int i = 0; i < 5000 && !slow->inside; i++) TestServer::Pause(2);
  ASSERT_TRUE(slow->inside.load());
  EXPECT_EQ(1, dispatch_->CancelTask(slow));
  EXPECT_FALSE(slow->inside.load());
  EXPECT_EQ(0, PackageDispatch::TaskCount());
  delete slow;  // any later call is a use after free

  // Cancelled from inside its own call: nothing follows that call.
  SlowListener self;
  self.cancelInSize = true;
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/stream2.so", &self));
  ASSERT_TRUE(WaitForTasks(0));
  TestServer::Pause(100);
  EXPECT_EQ(0, self.calls.load());
  // Nothing to cancel any more.
  EXPECT_EQ(0, dispatch_->CancelTask(&self));
  release = true;
}

// Message replies are bounded: an announced or actual body beyond 64 KiB
// ends the task with TaskClosed and code 4105 instead of being gathered.
TEST_F(DispatchTest, OversizedMessageRepliesAreRefused) {
  std::atomic<bool> release{false};
  TestServer server(
      [&](int fd, const std::string& request) {
        if (request.find("/announced") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2000000000\r\n\r\n");
        } else {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
        }
        for (int i = 0; i < 2000 && !release; i++) TestServer::WriteAll(fd, std::string(4000, 'x'));
      },
      0, true);
  RecordingListener announced, endless;
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/announced", &announced));
  ASSERT_EQ(0, Create(PACKAGE_MESSAGE, server.port(), "/endless", &endless));
  ASSERT_TRUE(WaitForTasks(0));
  ASSERT_TRUE(sink_.WaitForCount(2));
  for (RecordingListener* l : {&announced, &endless}) {
    std::vector<ListenerCall> calls = l->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(ListenerCall::kClosed, calls[0].kind);
  }
  EXPECT_EQ((std::vector<int>{4105, 4105}), sink_.Codes());
  release = true;
}

// A file reply is framed the one way every careful parser agrees on, or
// not used at all: chunked framing wins over a length beside it, and
// conflicting lengths, no framing at all or a length past the download cap
// end the task.
TEST_F(DispatchTest, FileRepliesAreFramedBeyondDoubtOrRefused) {
  TestServer server(
      [&](int fd, const std::string& request) {
        if (request.find("/both") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 3\r\n"
                                   "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        } else if (request.find("/bare") != std::string::npos) {
          // No framing: the body would run until the close.
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\n\r\n5\r\nhello\r\n0\r\n\r\n");
        } else if (request.find("/two") != std::string::npos) {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n"
                                   "Content-Length: 6\r\n\r\nhello!");
        } else {
          TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 314572800\r\n\r\nxyz");
        }
        TestServer::Pause(300);
      },
      0, true);
  RecordingListener both, bare, two, huge;
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/both", &both));
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/bare", &bare));
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/two", &two));
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/huge", &huge));
  ASSERT_TRUE(WaitForTasks(0));
  ASSERT_TRUE(sink_.WaitForCount(3));
  std::string content;
  for (const ListenerCall& c : both.Calls()) {
    EXPECT_NE(ListenerCall::kClosed, c.kind);
    if (c.kind == ListenerCall::kFileSize) {
      EXPECT_EQ(5, c.size);
    }
    content += c.data;
  }
  EXPECT_EQ("hello", content);
  for (RecordingListener* l : {&bare, &two, &huge}) {
    std::vector<ListenerCall> calls = l->Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(ListenerCall::kClosed, calls[0].kind);
  }
  std::vector<int> codes = sink_.Codes();
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ((std::vector<int>{6, 6, 4105}), codes);
}

// While the handler is busy with a download the select thread stops
// reading that socket after 64 KiB (plus the read under way): the rest
// stays with the kernel and the server instead of piling up in memory. Once
// the handler goes on, every byte arrives in order.
class BlockingListener : public NetworkListener {
 public:
  int RealData(PackageType, const char*, int, int, const char* data, int length) override {
    while (!release) TestServer::Pause(5);
    std::lock_guard<std::mutex> lock(mu);
    body.append(data, static_cast<size_t>(length));
    return 0;
  }
  int SetFileSize(const char*, int) override { return 0; }
  int RedirectRequest(const char*, unsigned, PackageType, const char*, unsigned) override {
    return 0;
  }
  size_t Size() {
    std::lock_guard<std::mutex> lock(mu);
    return body.size();
  }
  std::atomic<bool> release{false};
  std::mutex mu;
  std::string body;
};

TEST_F(DispatchTest, SlowHandlerStopsReadingInsteadOfBuffering) {
  const int kSize = 2 << 20;
  std::string content(kSize, '\0');
  for (int i = 0; i < kSize; i++) content[i] = static_cast<char>(i * 7 + i / 4096);
  TestServer server([&](int fd, const std::string&) {
    TestServer::WriteAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kSize) +
                                 "\r\n\r\n" + content);
  });
  const std::string logPath =
      ::testing::TempDir() + "net-backpressure-" + std::to_string(getpid()) + ".log";
  struct Remove {
    std::string path;
    ~Remove() { unlink(path.c_str()); }
  } removeLog{logPath};
  LogCapture log(logPath);
  BlockingListener listener;
  ASSERT_EQ(0, Create(PACKAGE_FILE, server.port(), "/big.so", &listener));
  auto readBytes = [&] {
    long total = 0;
    for (const std::string& t : log.Texts(g_LogTag)) {
      if (t.rfind("recv data length ", 0) == 0) total += atol(t.c_str() + 17);
    }
    return total;
  };
  // Let the select thread read as far as it will.
  long seen = -1;
  for (int i = 0; i < 100 && readBytes() != seen; i++) {
    seen = readBytes();
    TestServer::Pause(100);
  }
  // The header read, 64 KiB waiting, and the read that crossed the limit.
  EXPECT_LE(readBytes(), g_MaxQueuedReadBytes + 2 * g_MaxRecvPackageSize);
  listener.release = true;
  ASSERT_TRUE(WaitForTasks(0, 20000));
  EXPECT_TRUE(listener.body == content);
}

}  // namespace
