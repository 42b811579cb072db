#ifndef HALYARD_NET_TESTS_RECORDINGLISTENER_H
#define HALYARD_NET_TESTS_RECORDINGLISTENER_H

// A NetworkListener that records every callback for the tests to wait on
// and inspect. Recording is the last thing each call does: a test that has
// seen the call it waited for may destroy the listener at once, while the
// handler thread is still returning from that call.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/NetworkListener.h"

struct ListenerCall {
  enum Kind { kRealData, kFileSize, kRedirect, kClosed } kind = kRealData;
  std::string key;
  int status = 0;         // RealData
  std::string data;       // RealData
  bool nullData = false;  // RealData with a null pointer
  int size = 0;           // SetFileSize
  std::string location;   // RedirectRequest
  unsigned port = 0;      // RedirectRequest
  PackageType type = PACKAGE_MESSAGE;
};

class RecordingListener : public NetworkListener {
 public:
  int RealData(PackageType type, const char* key, int keyLength, int status, const char* data,
               int length) override {
    ListenerCall c;
    c.kind = ListenerCall::kRealData;
    c.key.assign(key, static_cast<size_t>(keyLength));
    c.type = type;
    c.status = status;
    c.nullData = data == nullptr;
    if (data != nullptr) c.data.assign(data, static_cast<size_t>(length));
    int result = realDataResult;
    Add(c);
    return result;
  }
  int SetFileSize(const char* key, int size) override {
    ListenerCall c;
    c.kind = ListenerCall::kFileSize;
    c.key = key;
    c.size = size;
    Add(c);
    return 0;
  }
  int RedirectRequest(const char* key, unsigned keyLength, PackageType type,
                      const char* location, unsigned port) override {
    ListenerCall c;
    c.kind = ListenerCall::kRedirect;
    c.key.assign(key, keyLength);
    c.type = type;
    c.location = location;
    c.port = port;
    if (onRedirect) onRedirect(c);
    Add(c);
    return 0;
  }

  int TaskClosed(PackageType type, const char* key, int keyLength) override {
    ListenerCall c;
    c.kind = ListenerCall::kClosed;
    c.key.assign(key, static_cast<size_t>(keyLength));
    c.type = type;
    int result = closedResult;
    Add(c);
    return result;
  }

  // Waits up to `ms` until `pred(calls)` holds.
  bool WaitFor(const std::function<bool(const std::vector<ListenerCall>&)>& pred,
               int ms = 5000) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return pred(calls_); });
  }
  bool WaitForCount(size_t n, int ms = 5000) {
    return WaitFor([n](const std::vector<ListenerCall>& c) { return c.size() >= n; }, ms);
  }
  std::vector<ListenerCall> Calls() {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }

  int realDataResult = 0;
  int closedResult = 0;
  std::function<void(const ListenerCall&)> onRedirect;

 private:
  void Add(const ListenerCall& c) {
    std::lock_guard<std::mutex> lock(mu_);
    calls_.push_back(c);
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<ListenerCall> calls_;
};

#endif
