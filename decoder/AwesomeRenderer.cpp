/*
 * Shows decoded buffers in the native-window build by setting each buffer's presentation time and
 * queueing its graphic buffer to the client's window. Frames that the window accepts are counted
 * in process-wide counters, and the frame rate is logged every 50 frames. Rotations of 90, 180 and
 * 270 degrees become window transforms.
 */
#include "AwesomeRenderer.h"

#include <media/stagefright/MetaData.h>
#include <media/stagefright/foundation/ADebug.h>
#include <string.h>
#include <ui/GraphicBuffer.h>

#include "DiagLog.h"
#include "TimeUtils.h"

// Counters shared with the rest of the library: frames rendered and the start tick in milliseconds
// that the rate is measured from.
extern unsigned m_uiRenderFrames;
extern unsigned m_uiStartTime;

int64_t AwesomeNativeWindowRenderer::TimeUsToNs(int64_t timeUs) {
  int64_t ns = 0;
  // The multiply saturates instead of overflowing. 1500 us gives 1500000 ns, while anything beyond
  // about 9.22e15 us in either direction is held at INT64_MAX or INT64_MIN.
  if (__builtin_mul_overflow(timeUs, static_cast<int64_t>(1000), &ns)) {
    return timeUs < 0 ? INT64_MIN : INT64_MAX;
  }
  return ns;
}

AwesomeNativeWindowRenderer::AwesomeNativeWindowRenderer(const android::sp<ANativeWindow>& window)
    : mNativeWindow(window) {}

AwesomeNativeWindowRenderer::~AwesomeNativeWindowRenderer() { mNativeWindow.clear(); }

void AwesomeNativeWindowRenderer::render(android::MediaBuffer* buffer) {
  int64_t timeUs = 0;
  // CHECK aborts the process when a buffer reaches the renderer without a time.
  CHECK(buffer->meta_data()->findInt64(android::kKeyTime, &timeUs));
  native_window_set_buffers_timestamp(mNativeWindow.get(), TimeUsToNs(timeUs));
  android::sp<android::GraphicBuffer> graphic = buffer->graphicBuffer();
  int err = mNativeWindow->queueBuffer(mNativeWindow.get(),
                                       graphic != nullptr ? graphic->getNativeBuffer() : nullptr);
  // A refused buffer is neither counted nor marked rendered.
  if (err != 0) {
    OMX_LOGE("omx queueBuffer failed with error %s (%d)", strerror(-err), -err);
    return;
  }
  OMX_LOGT("render buffer %x, %lld",
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(graphic.get())),
           static_cast<long long>(timeUs));
  m_uiRenderFrames += 1;
  // At the 50th frame, if 2000 ms have passed, the log shows 50 * 1000 / 2000 = 25 fps. An elapsed
  // time of 0 is treated as 1 ms, so the division never divides by zero.
  if (m_uiRenderFrames % 50 == 0) {
    unsigned elapsed = time_utils::_getTickCount_msec() - m_uiStartTime;
    PERF_LOG("fps %.2f", m_uiRenderFrames * 1000.0 / (elapsed == 0 ? 1 : elapsed));
  }
  buffer->meta_data()->setInt32(android::kKeyRendered, 1);
}

void AwesomeNativeWindowRenderer::applyRotation(int degrees) {
  int transform;
  switch (degrees) {
    case 90: transform = HAL_TRANSFORM_ROT_90; break;
    case 180: transform = HAL_TRANSFORM_ROT_180; break;
    case 270: transform = HAL_TRANSFORM_ROT_270; break;
    default: return;
  }
  // A failed transform aborts through CHECK_EQ.
  CHECK_EQ(0, native_window_set_buffers_transform(mNativeWindow.get(), transform));
}
