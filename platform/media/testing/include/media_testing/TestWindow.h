#ifndef PLATFORM_MEDIA_TESTING_TESTWINDOW_H
#define PLATFORM_MEDIA_TESTING_TESTWINDOW_H

// Native windows of the stand-in compositor. Every buffer queued to a window
// (or rendered through an IOMXRenderer onto it) is "shown": the window
// records its timestamp and the MD5 of its visible pixels, taken as planar
// YUV 4:2:0 in the order Y, U, V, each plane row by row without padding --
// the same bytes ffmpeg hashes for `-f framemd5 -pix_fmt yuv420p`.

#include <jni.h>
#include <stdint.h>

#include <string>
#include <vector>

#include <system/window.h>
#include <utils/StrongPointer.h>

namespace media_testing {

struct WindowOptions {
  std::string name = "window";
  int width = 320;   // NATIVE_WINDOW_WIDTH/HEIGHT and default geometry
  int height = 240;
  int minUndequeuedBuffers = 2;
  bool queuesToComposer = true;
  // dequeueBuffer succeeds this many times, then fails with -ENOMEM; -1: never.
  int failDequeueAfter = -1;
  // queueBuffer fails with -EINVAL; lockBuffer fails with -EIO.
  bool failQueue = false;
  bool failLock = false;
  // How long dequeueBuffer waits for a free buffer before -EBUSY.
  int dequeueTimeoutMs = 2000;
  // Keep the visible pixels of every shown frame (for Y4M/PNG output).
  bool keepPixels = false;
  // Compute each shown frame's MD5 (false: only its time and size are
  // recorded, for benchmarks that should not pay for the checksum).
  bool checksums = true;
};

struct ShownFrame {
  int64_t timestampUs = 0;  // the buffer timestamp (ns) / 1000
  int width = 0;            // visible size
  int height = 0;
  std::string md5;          // lower-case hex of the visible Y, U, V planes
  std::string via;          // "queueBuffer" or "renderer"
  std::vector<uint8_t> yuv; // visible I420 pixels when keepPixels
};

struct WindowStats {
  int bufferCount = 0;        // last native_window_set_buffer_count
  int allocated = 0;          // buffers that exist
  int dequeues = 0, queues = 0, cancels = 0, locks = 0;
  int dequeuedNow = 0;        // held by the producer at this moment
  int usage = 0;
  int geometryWidth = 0, geometryHeight = 0, geometryFormat = 0;
  int buffersSize = 0;        // NATIVE_WINDOW_SET_BUFFERS_SIZE
  android_native_rect_t crop = {0, 0, 0, 0};
  int transform = 0;
  int scalingMode = -1;
};

android::sp<ANativeWindow> CreateTestWindow(const WindowOptions& options = WindowOptions());
// Options for windows made by the Java android.view.Surface stand-in.
void SetDefaultWindowOptions(const WindowOptions& options);

// Frames shown on a window made here (empty for any other window).
std::vector<ShownFrame> ShownFrames(ANativeWindow* window);
// Waits until at least `count` frames were shown; false on time-out.
bool WaitForShownFrames(ANativeWindow* window, size_t count, int timeoutMs);
WindowStats GetWindowStats(ANativeWindow* window);

// A stand-in for a Java surface object without a JVM: ANativeWindow_fromSurface
// and IOMX::createRendererFromJavaSurface accept the token (with any env,
// also null) and resolve it to `window`. The token stays valid while the
// window lives.
jobject SurfaceToken(ANativeWindow* window);

}  // namespace media_testing

#endif
