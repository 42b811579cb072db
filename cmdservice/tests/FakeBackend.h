/*
 * A test double for CommandBackend: each call is recorded as text, and its result comes from a
 * public field that a test sets before sending a request. Lock and Unlock take mu_ and set
 * locked_, and Record checks each call's kind against locked_ to count library calls made without
 * the lock and driver/NVRAM calls made with it. calls_mu_ guards the records apart from mu_, so
 * Calls() and the counters can be read while the service thread works. CapturedReplies swaps a
 * CommandContext's transmit hook so that replies land in a vector.
 */
#ifndef CMDSERVICE_TESTS_FAKEBACKEND_H
#define CMDSERVICE_TESTS_FAKEBACKEND_H

// A CommandBackend that records every call (as text) and answers with
// configurable results, and a transmit hook that captures sent datagrams.
// It counts library calls made without the lock and driver/NVRAM calls made
// with it; both are faults.

#include <stdio.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "CommandBackend.h"
#include "CommandContext.h"

class FakeBackend : public CommandBackend {
 public:
  void Lock() override {
    mu_.lock();
    locked_ = true;
  }
  void Unlock() override {
    locked_ = false;
    mu_.unlock();
  }
  int GetParam(int id, float* value) override {
    Record("GetParam(" + std::to_string(id) + ")");
    // The value is written only on success; on failure the handler zeroes its own copy anyway.
    if (get_result == 0) *value = param_value;
    return get_result;
  }
  int SetParam(int id, float value) override {
    char text[64];
    // %g prints 25.5 as "25.5" and 2147483647 (as a float) as "2.14748e+09", the texts that tests
    // compare against.
    snprintf(text, sizeof(text), "SetParam(%d,%g)", id, value);
    Record(text);
    return set_result;
  }
  int StartCalibration(int sensor, int type) override {
    Record("StartCalibration(" + std::to_string(sensor) + "," + std::to_string(type) + ")");
    return start_result;
  }
  void ResetAccelCalibration() override { Record("ResetAccelCalibration"); }
  int DoSinglePoint() override {
    Record("DoSinglePoint", kNvram);
    return single_point_result;
  }
  int CalHandler(int sensor, int event, void* data) override {
    // Sensor 0 with event 0 is the accel clear: the only CalHandler call recorded as NVRAM kind
    // and the only one with a configurable result; all others return 0.
    const bool clear = sensor == 0 && event == 0;
    Record("CalHandler(" + std::to_string(sensor) + "," + std::to_string(event) + ")",
           clear ? kNvram : kLibrary);
    // Sensor 0 with event 3 zeroes the 6-byte accel record, so calGet,0 always answers 0,0,0;
    // sensor 2 with event 3 copies the 24-byte cached_mag.
    if (sensor == 0 && event == 3) memset(data, 0, 6);
    if (sensor == 2 && event == 3) memcpy(data, cached_mag, sizeof(cached_mag));
    return clear ? clear_result : 0;
  }
  int ClearCalibrationData() override {
    Record("ClearCalibrationData", kNvram);
    return clear_data_result;
  }
  int ReadElement(int element, void* out, int size) override {
    Record("ReadElement(" + std::to_string(element) + "," + std::to_string(size) + ")");
    // A failing read leaves `out` untouched, and the handler then replies zeros.
    if (read_result != 0) return read_result;
    // Only element 0 with 6 bytes (three int16 offsets) and element 2 with 24 bytes (six floats)
    // copy data; any other pair copies nothing and still returns 0.
    if (element == 0 && size == 6) memcpy(out, stored_accel, 6);
    if (element == 2 && size == 24) memcpy(out, stored_mag, 24);
    return 0;
  }
  int InvalidateElement(int element) override {
    Record("InvalidateElement(" + std::to_string(element) + ")");
    return invalidate_result;
  }

  // Returns a copy taken under calls_mu_, safe to compare while the service thread keeps
  // recording.
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(calls_mu_);
    return calls_;
  }
  int unlocked_calls() {
    std::lock_guard<std::mutex> lock(calls_mu_);
    return unlocked_calls_;
  }
  int locked_nvram_calls() {
    std::lock_guard<std::mutex> lock(calls_mu_);
    return locked_nvram_calls_;
  }

  int get_result = 0;
  float param_value = 0.f;
  int set_result = 0;
  int start_result = 0;
  int single_point_result = 0;
  int clear_result = 0;       // CalHandler(0, 0)
  int clear_data_result = 0;  // ClearCalibrationData
  int read_result = 0;
  int invalidate_result = 0;
  int16_t stored_accel[3] = {0, 0, 0};
  float stored_mag[6] = {0, 0, 0, 0, 0, 0};
  float cached_mag[6] = {0, 0, 0, 0, 0, 0};

 private:
  enum Kind { kLibrary, kNvram };
  void Record(const std::string& call, Kind kind = kLibrary) {
    std::lock_guard<std::mutex> lock(calls_mu_);
    if (kind == kLibrary && !locked_) unlocked_calls_++;
    if (kind == kNvram && locked_) locked_nvram_calls_++;
    calls_.push_back(call);
  }

  std::mutex mu_;
  bool locked_ = false;  // written and read under mu_
  std::mutex calls_mu_;
  std::vector<std::string> calls_;
  int unlocked_calls_ = 0;
  int locked_nvram_calls_ = 0;
};

// Routes a context's datagrams into `sent` instead of the network.
struct CapturedReplies {
  std::vector<std::string> sent;

  void Attach(CommandContext* ctx) {
    ctx->Reset(1);
    ctx->transmit = &CapturedReplies::Transmit;
    ctx->transmit_arg = this;
    // socket and client_known are set under ctx->mu; sendData sends only when a client is known
    // and the socket is positive.
    std::lock_guard<std::mutex> lock(ctx->mu);
    ctx->socket = 1000;  // any positive value: the hook never uses it
    ctx->client_known = 1;
  }

  static int Transmit(CommandContext* ctx, int, const sockaddr_in&, const char* text, int length) {
    // The (text, length) constructor copies exactly `length` bytes, so the text needs no
    // terminating zero; returning `length` reports a full send.
    static_cast<CapturedReplies*>(ctx->transmit_arg)->sent.emplace_back(text, length);
    return length;
  }
};

#endif  // CMDSERVICE_TESTS_FAKEBACKEND_H
