// The decoder's input path as a media player drives it, in any order: one
// decoder per input, on the media stand-in whose component only parses the
// stream (grey pictures of the coded size, with the time of the input that
// carried them). The input is a small script of client calls -- send data
// of any size, reserve a buffer, send a reserved buffer as the final one,
// signal end of input, wait for a free buffer -- with the stream bytes
// inline.
//
// Checked beyond memory safety and hangs: every call answers one of its
// documented codes; after end of input data is dropped and reservations
// refused; every output carries a time some input had; deinit ends and
// returns the sticky error; no component node outlives its decoder.
//
// Input: byte 0 = setup (bit 0 native window, bits 1-2 output callback
// answer: 0 render, 1 drop, 2 alternate, 3 from the script; bits 3-4 input
// buffer count: component default, 2, 3 or 5; bit 5 the component refuses
// emptyBuffer after byte 1 calls). Then operations, one byte each (low 3
// bits the kind, high 5 bits a parameter P):
//   0 send data: length P*256 + next byte, the bytes that follow
//   1 reserve an input buffer       2 send reserved buffer P as the final one
//   3 end of input                  4 wait up to P+1 ms for a free buffer
//   5 send 256 KiB + P bytes (more than a buffer holds)
//   6 send nothing (size 0)         7 read the sticky error

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <vector>

#include <media_testing/MediaFaults.h>
#include <media_testing/TestWindow.h>

#include "FuzzCheck.h"
#include "OmxPublicInterface.h"

namespace {

// Bytes beyond what any input buffer holds (256 KiB).
constexpr size_t kOversized = 256 * 1024 + 32;

class Client {
 public:
  explicit Client(int outputMode) : outputMode_(outputMode) {}

  static int OnInput(void*, void* user) {
    Client* self = static_cast<Client*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->inputs_++;
    self->cond_.notify_all();
    return 0;
  }

  static int OnOutput(void* handle, void* data, unsigned int size, void* extra, void* user) {
    Client* self = static_cast<Client*>(user);
    FUZZ_CHECK(handle == self->handle && data != nullptr && size == 8 && extra == nullptr);
    int64_t time;
    memcpy(&time, data, sizeof time);
    std::lock_guard<std::mutex> lock(self->mutex_);
    FUZZ_CHECK(self->times_.count(time) == 1);
    switch (self->outputMode_) {
      case 0:
        return 1;
      case 1:
        return 0;
      case 2:
        return (self->outputs_++ & 1) ? 1 : 0;
      default:
        return self->scriptAnswer_;
    }
  }

  static int OnError(int, int, void*) { return 0; }

  // Waits up to `ms` for an input buffer to come back.
  void WaitForInput(int ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return inputs_ > 0; });
    inputs_ = 0;
  }

  void NoteTime(int64_t time) {
    std::lock_guard<std::mutex> lock(mutex_);
    times_.insert(time);
  }

  void SetScriptAnswer(int answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    scriptAnswer_ = answer;
  }

  void* handle = nullptr;

 private:
  const int outputMode_;
  std::mutex mutex_;
  std::condition_variable cond_;
  int inputs_ = 0;
  int outputs_ = 0;
  int scriptAnswer_ = 1;
  std::set<int64_t> times_;  // every time given with an input
};

class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  const uint8_t* Take(size_t* n) {
    *n = std::min(*n, size_ - pos_);
    const uint8_t* p = data_ + pos_;
    pos_ += *n;
    return p;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

bool OneOf(int rc, std::initializer_list<int> codes) {
  return std::find(codes.begin(), codes.end(), rc) != codes.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<uint8_t>* oversized = new std::vector<uint8_t>(kOversized);
  if (size < 2) return 0;
  Script script(data, size);
  const uint8_t setup = script.Byte();
  const uint8_t refuseAfter = script.Byte();

  media_testing::ResetMediaFaults();
  media_testing::MediaFaults faults;
  static const int kInputCounts[] = {0, 2, 3, 5};
  faults.inputBufferCountActual = kInputCounts[(setup >> 3) & 3];
  media_testing::SetMediaFaults(faults);

  Client client((setup >> 1) & 3);
  int err = 0;
  void* handle = decoder_create(&err, nullptr);
  FUZZ_CHECK(handle != nullptr && err == 0);
  client.handle = handle;
  omx_interface_register_input_callback(handle, &Client::OnInput, &client);
  omx_interface_register_output_callback(handle, &Client::OnOutput, &client);
  omx_interface_register_error_callback(handle, &Client::OnError, &client);
  android::sp<ANativeWindow> window;
  if (setup & 1) {
    window = media_testing::CreateTestWindow();
    setNativeWindow(handle, nullptr, nullptr, media_testing::SurfaceToken(window.get()));
  }
  if (omx_interface_init(handle, 320, 240) != 0) {
    omx_interface_deinit(handle);
    omx_interface_destroy(handle);
    FUZZ_CHECK(media_testing::LiveNodeCount() == 0);
    return 0;
  }
  if (setup & 0x20) {
    faults.refuseEmptyBufferAfter = refuseAfter;
    media_testing::SetMediaFaults(faults);
  }

  std::vector<void*> reserved;
  bool ended = false;      // end of input accepted
  bool finalSent = false;  // a reserved buffer went out as the final one
  int64_t time = 0;
  while (!script.Done()) {
    const uint8_t op = script.Byte();
    const int p = op >> 3;
    time += 40000;
    switch (op & 7) {
      case 0: {
        size_t n = static_cast<size_t>(p) * 256 + script.Byte();
        const uint8_t* bytes = script.Take(&n);
        std::vector<uint8_t> unit(bytes, bytes + n);  // exactly sized: overreads show
        client.NoteTime(time);
        int rc = omx_interface_send_input_data(handle, unit.empty() ? nullptr : unit.data(),
                                               static_cast<unsigned>(n), time);
        // A final buffer goes out with no room left (its size is set to 0).
        FUZZ_CHECK(ended ? rc == 0 : OneOf(rc, {0, -1, -2}) || (finalSent && rc == 32));
        break;
      }
      case 1: {
        void* info = nullptr;
        void* buffer = nullptr;
        int rc = omx_interface_reserve_input_buffer(handle, &info, &buffer);
        FUZZ_CHECK(ended ? rc == -2 : OneOf(rc, {0, -1}));
        FUZZ_CHECK((rc == 0) == (info != nullptr && buffer != nullptr));
        if (rc == 0) reserved.push_back(info);
        break;
      }
      case 2: {
        if (reserved.empty()) break;
        size_t i = static_cast<size_t>(p) % reserved.size();
        client.NoteTime(time);
        int rc = omx_interface_send_final_buffer(handle, reserved[i], static_cast<long>(time));
        FUZZ_CHECK(OneOf(rc, {0, -1}));
        // Refused, the buffer stays reserved by the player.
        if (rc == 0) reserved.erase(reserved.begin() + static_cast<long>(i));
        finalSent = true;
        break;
      }
      case 3: {
        client.NoteTime(static_cast<int>(time));
        int rc = omx_interface_send_end_of_input_flag(handle, static_cast<int>(time));
        FUZZ_CHECK(OneOf(rc, {0, -1, -2}));
        if (rc == 0) ended = true;
        break;
      }
      case 4:
        client.WaitForInput(p + 1);
        break;
      case 5: {
        size_t n = kOversized - 32 + static_cast<size_t>(p) + 1;
        int rc = omx_interface_send_input_data(handle, oversized->data(), static_cast<unsigned>(n),
                                               time);
        FUZZ_CHECK(ended ? rc == 0 : OneOf(rc, {32, -1}));
        break;
      }
      case 6: {
        client.NoteTime(time);
        int rc = omx_interface_send_input_data(handle, nullptr, 0, time);
        FUZZ_CHECK(ended ? rc == 0 : OneOf(rc, {0, -1, -2}) || (finalSent && rc == 32));
        break;
      }
      default:
        client.SetScriptAnswer(p & 1);
        omx_interface_error(handle);
        break;
    }
  }

  // The player always ends its input: with the end-of-input flag, or with
  // a buffer it holds reserved as the final one.
  // Input buffers come back within moments once the component takes them.
  media_testing::ResetMediaFaults();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!ended && omx_interface_error(handle) == 0) {
    FUZZ_CHECK(std::chrono::steady_clock::now() < deadline);
    client.NoteTime(static_cast<int>(time));
    int rc = omx_interface_send_end_of_input_flag(handle, static_cast<int>(time));
    if (rc == -1 && !reserved.empty()) {
      rc = omx_interface_send_final_buffer(handle, reserved.back(), static_cast<long>(time));
      if (rc == 0) reserved.pop_back();
    }
    if (rc == 0) ended = true;
    if (rc != 0) client.WaitForInput(5);
  }
  int error = omx_interface_deinit(handle);
  FUZZ_CHECK(error == omx_interface_error(handle));
  omx_interface_destroy(handle);
  FUZZ_CHECK(media_testing::LiveNodeCount() == 0);
  return 0;
}
