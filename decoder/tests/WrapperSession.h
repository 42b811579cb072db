#ifndef DECODER_TESTS_WRAPPERSESSION_H
#define DECODER_TESTS_WRAPPERSESSION_H

// Drives the wrapper object the way a media player does: createDecoder, the
// output callback and the input semaphore, createRender on a stand-in
// surface, sendInputData (waiting on semWait while input buffers are busy)
// and null data for the end of the stream. Both builds show frames this way.

#include <stdint.h>

#include <atomic>
#include <vector>

#include "FramaInterface.h"
#include "media_testing/TestWindow.h"

class WrapperSession {
 public:
  explicit WrapperSession(const media_testing::WindowOptions& options =
                              media_testing::WindowOptions())
      : window_(media_testing::CreateTestWindow(options)), wrapper_(createFramaInterface(0)) {}
  ~WrapperSession() {
    wrapper_->destroyRender();
    wrapper_->destroyDecoder();
    destroyFramaInterface(wrapper_);
  }
  WrapperSession(const WrapperSession&) = delete;
  WrapperSession& operator=(const WrapperSession&) = delete;

  // createDecoder, callbacks and createRender at this size; 1 or -1.
  int Start(int width, int height) {
    if (wrapper_->createDecoder(width, height) != 1) return -1;
    wrapper_->registerOutputCallback(reinterpret_cast<void*>(&WrapperSession::OnOutput), this);
    wrapper_->semInit();
    return wrapper_->createRender(nullptr, nullptr, media_testing::SurfaceToken(window_.get()),
                                  width, height);
  }

  // Sends every unit (40 ms apart, going on from earlier calls) and then the
  // end of stream unless told not to; false when a unit is refused or the
  // decoder reports an error.
  bool Feed(const std::vector<std::vector<uint8_t>>& units, bool endOfStream = true) {
    for (const auto& unit : units) {
      if (!Send(const_cast<uint8_t*>(unit.data()), static_cast<int>(unit.size()), ts_)) {
        return false;
      }
      ts_ += 40000;
    }
    return !endOfStream || Send(nullptr, 0, 0);
  }

  // destroyDecoder waits for the last frame; the renderer goes after it.
  void Finish() {
    wrapper_->destroyDecoder();
    wrapper_->destroyRender();
  }

  std::vector<media_testing::ShownFrame> Shown() const {
    return media_testing::ShownFrames(window_.get());
  }
  IFramaWrapper* wrapper() const { return wrapper_; }
  ANativeWindow* window() const { return window_.get(); }

  std::atomic<int> outputReturn{1};
  std::atomic<int> outputCalls{0};

 private:
  bool Send(void* data, int size, long long ts) {
    for (;;) {
      int rc = wrapper_->sendInputData(data, size, ts);
      if (rc == 0) return true;
      if (rc != -1 || wrapper_->getLastError() != 0) return false;
      wrapper_->semWait();  // an input buffer came back, or an error was set
    }
  }
  static int OnOutput(void*, void*, unsigned int, void*, void* user) {
    WrapperSession* self = static_cast<WrapperSession*>(user);
    self->outputCalls++;
    return self->outputReturn.load();
  }

  android::sp<ANativeWindow> window_;
  IFramaWrapper* wrapper_;
  long long ts_ = 0;
};

#endif
