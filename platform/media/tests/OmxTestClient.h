#ifndef PLATFORM_MEDIA_TESTS_OMXTESTCLIENT_H
#define PLATFORM_MEDIA_TESTS_OMXTESTCLIENT_H

// A small IOMX client for the stand-in's own tests: it drives one decoder
// node through a whole clip the way a media framework would (states,
// buffers, port reconfiguration, end of stream) and reports what came out.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <binder/MemoryDealer.h>
#include <media/IOMX.h>
#include <system/window.h>

namespace media_tests {

// Collects a node's messages for the test thread.
class TestObserver : public android::BnOMXObserver {
 public:
  void onMessage(const android::omx_message& msg) override;
  // Takes the first queued message matching `pred`, waiting up to timeoutMs.
  bool take(const std::function<bool(const android::omx_message&)>& pred,
            android::omx_message* out, int timeoutMs);
  // Takes the next message of any kind.
  bool next(android::omx_message* out, int timeoutMs);
  bool waitForCommand(OMX_COMMANDTYPE cmd, OMX_U32 param, int timeoutMs);
  size_t pending();

 private:
  std::mutex mLock;
  std::condition_variable mCond;
  std::deque<android::omx_message> mQueue;
};

// The OMX service through the service manager ("media.player", getOMX).
android::sp<android::IOMX> GetOmx();

// A test's start: every fault switch off, this process's binder thread pool
// running, and the OMX service as GetOmx finds it (null when there is none).
android::sp<android::IOMX> StartOmxClient();

enum class OutputMode { kUseBuffer, kBackup, kAllocate, kWindow, kRenderer };

struct DecodeOptions {
  std::string clip;
  int configWidth = 320;   // output port size before the stream is seen
  int configHeight = 240;
  OMX_COLOR_FORMATTYPE color = (OMX_COLOR_FORMATTYPE)0;  // 0: keep the port's
  OutputMode mode = OutputMode::kBackup;
  ANativeWindow* window = nullptr;  // kWindow, kRenderer
  int64_t firstTimeUs = 0;
  int64_t frameTimeUs = 40000;
  bool checksums = true;  // false: count pictures only (benchmarks)
  // Called before access unit i (from 0) is handed over, and after picture
  // n (from 1) came back; for benchmarks that time part of a run.
  std::function<void(size_t i)> onUnit;
  std::function<void(size_t n)> onPicture;
};

struct DecodeResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> md5;        // per filled output buffer (not for window modes;
                                       // empty strings without checksums)
  std::vector<int64_t> timestamps;     // per filled output buffer
  int portSettingsChanged = 0;
  int cropChanges = 0;
  bool sawEos = false;
  int finalWidth = 0, finalHeight = 0;  // output port frame size at the end
  OMX_CONFIG_RECTTYPE crop{};
};

// Decodes the whole clip through a fresh node and frees it again.
DecodeResult DecodeClip(const DecodeOptions& options);

}  // namespace media_tests

#endif
