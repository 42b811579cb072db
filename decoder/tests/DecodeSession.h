#ifndef DECODER_TESTS_DECODESESSION_H
#define DECODER_TESTS_DECODESESSION_H

// Drives one decoder handle through the flat interface the way a media
// player does: callbacks registered, a stand-in window attached, access
// units fed with retries while input buffers are busy.

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "OmxPublicInterface.h"
#include "media_testing/Clips.h"
#include "media_testing/TestWindow.h"

class DecodeSession {
 public:
  DecodeSession() {
    media_testing::WindowOptions options;
    window_ = media_testing::CreateTestWindow(options);
  }
  explicit DecodeSession(const media_testing::WindowOptions& options) {
    window_ = media_testing::CreateTestWindow(options);
  }
  ~DecodeSession() {
    if (handle_ != nullptr) omx_interface_destroy(handle_);
  }

  // decoder_create plus callbacks; false (and the code in createError) on failure.
  bool Create() {
    handle_ = decoder_create(&createError, nullptr);
    if (handle_ == nullptr) return false;
    omx_interface_register_input_callback(handle_, &DecodeSession::OnInput, this);
    omx_interface_register_output_callback(handle_, &DecodeSession::OnOutput, this);
    omx_interface_register_error_callback(handle_, &DecodeSession::OnError, this);
    return true;
  }

  // Attaches the window (native-window build) and starts decoding. The
  // renderer build shows frames only through the wrapper's createRender:
  // here its frames are offered to the client and go straight back.
  int Init(int width, int height) {
#ifdef FRAMA_NATIVE_WINDOW
    setNativeWindow(handle_, nullptr, nullptr, media_testing::SurfaceToken(window_.get()));
#endif
    return omx_interface_init(handle_, width, height);
  }

  // Feeds every unit (40 ms apart), waiting for input buffers as needed.
  // Returns false when a unit is refused or the decoder reports an error.
  bool Feed(const std::vector<std::vector<uint8_t>>& units) {
    long long ts = 0;
    for (const auto& unit : units) {
      for (;;) {
        int rc = omx_interface_send_input_data(handle_, const_cast<uint8_t*>(unit.data()),
                                               static_cast<unsigned>(unit.size()), ts);
        if (rc == 0) break;
        if (rc != -1) return false;
        if (omx_interface_error(handle_) != 0) return false;
        WaitForInput();
      }
      ts += 40000;
    }
    return true;
  }

  int SendEnd() {
    for (;;) {
      int rc = omx_interface_send_end_of_input_flag(handle_, 0);
      if (rc != -1 || omx_interface_error(handle_) != 0) return rc;
      WaitForInput();
    }
  }

  void WaitForInput() {
    std::unique_lock<std::mutex> lock(mutex_);
    cond_.wait_for(lock, std::chrono::milliseconds(50), [this] { return inputs_ > 0; });
    inputs_ = 0;
  }

  std::vector<std::string> ShownMd5() const {
    std::vector<std::string> out;
    for (const auto& f : media_testing::ShownFrames(window_.get())) out.push_back(f.md5);
    return out;
  }

  void* handle() const { return handle_; }
  void release() { handle_ = nullptr; }
  ANativeWindow* window() const { return window_.get(); }

  int createError = 0;
  std::atomic<int> outputReturn{1};
  std::atomic<int> outputCalls{0};
  std::atomic<int> errorCalls{0};
  std::atomic<int> errorCode1{0};
  std::atomic<int> errorCode2{0};
  std::atomic<int> badOutputArgs{0};
  std::vector<int64_t> timestamps;  // output thread only, read after deInit

 private:
  static int OnInput(void* handle, void* user) {
    DecodeSession* self = static_cast<DecodeSession*>(user);
    (void)handle;
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->inputs_++;
    self->cond_.notify_all();
    return 0;
  }
  static int OnOutput(void* handle, void* data, unsigned int size, void* extra, void* user) {
    DecodeSession* self = static_cast<DecodeSession*>(user);
    if (handle != self->handle_ || size != 8 || extra != nullptr || data == nullptr) {
      self->badOutputArgs++;
    } else {
      self->timestamps.push_back(*static_cast<int64_t*>(data));
    }
    self->outputCalls++;
    return self->outputReturn.load();
  }
  static int OnError(int code1, int code2, void* user) {
    DecodeSession* self = static_cast<DecodeSession*>(user);
    self->errorCode1 = code1;
    self->errorCode2 = code2;
    self->errorCalls++;
    return 0;
  }

  android::sp<ANativeWindow> window_;
  void* handle_ = nullptr;
  std::mutex mutex_;
  std::condition_variable cond_;
  int inputs_ = 0;
};

#endif
