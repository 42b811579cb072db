// The stand-in window: its checksums are what the decoder tests compare
// with ffmpeg, and its bookkeeping is what they count.

#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>

#include <android/native_window_jni.h>
#include <binder/IServiceManager.h>
#include <media/IMediaPlayerService.h>
#include <media_testing/Clips.h>
#include <media_testing/TestWindow.h>
#include <ui/GraphicBuffer.h>

#include "gui/Md5.h"

using namespace android;

namespace {

std::string Md5Of(const std::vector<uint8_t>& bytes) {
  Md5 md5;
  md5.Update(bytes.data(), bytes.size());
  return md5.HexDigest();
}

TEST(WindowTest, Md5MatchesKnownDigests) {
  // Empty input, a short string and a million bytes, the last spanning many 64-byte blocks, so
  // both the padding path and the multi-block path are covered.
  EXPECT_EQ(Md5Of({}), "d41d8cd98f00b204e9800998ecf8427e");
  std::string abc = "abc";
  EXPECT_EQ(Md5Of(std::vector<uint8_t>(abc.begin(), abc.end())), "900150983cd24fb0d6963f7d28e17f72");
  std::vector<uint8_t> million(1000000, 'a');
  EXPECT_EQ(Md5Of(million), "7707d6ae4e027c70eea2a935c2296f21");
}

TEST(WindowTest, ShownFrameIsTheCroppedPictureInYUVOrder) {
  media_testing::WindowOptions o;
  o.keepPixels = true;
  sp<ANativeWindow> w = media_testing::CreateTestWindow(o);
  // A buffer 32 bytes wide and 16 rows tall holds 512 bytes of luma, followed by a 256-byte
  // interleaved chroma plane.
  const int stride = 32, slice = 16;
  ASSERT_EQ(native_window_set_buffers_geometry(w.get(), stride, slice, HAL_PIXEL_FORMAT_YCrCb_420_SP), 0);
  android_native_rect_t crop = {2, 4, 12, 10};  // 10 x 6 at (2, 4)
  ASSERT_EQ(native_window_set_crop(w.get(), &crop), 0);
  ASSERT_EQ(native_window_set_buffers_timestamp(w.get(), 5000000), 0);
  ANativeWindowBuffer* b = nullptr;
  ASSERT_EQ(w->dequeueBuffer(w.get(), &b), 0);
  sp<GraphicBuffer> gb = new GraphicBuffer(b, false);
  uint8_t* px = nullptr;
  ASSERT_EQ(gb->lock(GRALLOC_USAGE_SW_WRITE_OFTEN, (void**)&px), OK);
  // Luma byte i holds i mod 256, so each shown byte reveals its position.
  for (int i = 0; i < stride * slice; i++) px[i] = (uint8_t)i;                        // Y
  // Even (V) chroma bytes hold 200 + i/64 and odd (U) bytes hold 250 + i/64; for example, i=65,
  // the U of chroma row 2 column 0, holds 251.
  for (int i = 0; i < stride * slice / 2; i++) px[stride * slice + i] = (uint8_t)(200 + (i & 1) * 50 + i / 64);  // V,U
  // Expected: Y rows 4..9 columns 2..11, then U and V of chroma rows 2..4,
  // columns 1..5 (V at even, U at odd bytes of the interleaved plane).
  std::vector<uint8_t> expect;
  for (int y = 4; y < 10; y++) {
    for (int x = 2; x < 12; x++) expect.push_back(px[y * stride + x]);
  }
  // The shown frame is planar Y, then U, then V, even though the buffer stores V before U.
  for (int pick : {1, 0}) {
    for (int y = 2; y < 5; y++) {
      // Each chroma sample is a V,U byte pair, so column x sits at byte 2x+pick of its row.
      for (int x = 1; x < 6; x++) expect.push_back(px[stride * slice + y * stride + 2 * x + pick]);
    }
  }
  ASSERT_EQ(w->queueBuffer(w.get(), gb.get()), 0);
  std::vector<media_testing::ShownFrame> shown = media_testing::ShownFrames(w.get());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].width, 10);
  EXPECT_EQ(shown[0].height, 6);
  // The 5000000 ns timestamp is reported in microseconds.
  EXPECT_EQ(shown[0].timestampUs, 5000);
  EXPECT_EQ(shown[0].yuv, expect);
  EXPECT_EQ(shown[0].md5, Md5Of(expect));
}

TEST(WindowTest, BuffersAreCountedAndFaultsApply) {
  media_testing::WindowOptions o;
  o.minUndequeuedBuffers = 2;
  o.queuesToComposer = false;
  // After 5 successful dequeues, the next dequeue that could succeed fails with -ENOMEM.
  o.failDequeueAfter = 5;
  o.dequeueTimeoutMs = 100;
  sp<ANativeWindow> w = media_testing::CreateTestWindow(o);
  int v = -1;
  ASSERT_EQ(w->query(w.get(), NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS, &v), 0);
  EXPECT_EQ(v, 2);
  ASSERT_EQ(w->query(w.get(), NATIVE_WINDOW_QUEUES_TO_WINDOW_COMPOSER, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(native_window_set_buffer_count(w.get(), 2), -EINVAL) << "below minimum + 1";
  ASSERT_EQ(native_window_set_buffer_count(w.get(), 4), 0);
  ASSERT_EQ(native_window_set_usage(w.get(), 0x2100), 0);
  ASSERT_EQ(native_window_set_buffers_size(w.get(), 300000), 0);
  ASSERT_EQ(native_window_set_scaling_mode(w.get(), NATIVE_WINDOW_SCALING_MODE_SCALE_TO_WINDOW), 0);
  EXPECT_NE(native_window_set_scaling_mode(w.get(), 9), 0);

  ANativeWindowBuffer* b[4];
  // Dequeues one to four, so the client now holds every buffer.
  for (auto& x : b) ASSERT_EQ(w->dequeueBuffer(w.get(), &x), 0);
  ANativeWindowBuffer* extra = nullptr;
  // A dequeue that fails is not counted: stats.dequeues below is 5, the four here plus the
  // re-dequeue of b[3].
  EXPECT_EQ(w->dequeueBuffer(w.get(), &extra), -EBUSY) << "all four are out";
  EXPECT_EQ(native_window_set_buffer_count(w.get(), 6), -EINVAL) << "client holds buffers";
  sp<GraphicBuffer> wrapped = new GraphicBuffer(b[3], false);
  // At least the size set through set_buffers_size.
  EXPECT_GE(wrapped->byteSize(), 300000u);
  EXPECT_EQ(w->lockBuffer(w.get(), wrapped.get()), 0);
  EXPECT_EQ(w->cancelBuffer(w.get(), wrapped.get()), 0) << "a wrapper stands for its buffer";
  EXPECT_EQ(w->cancelBuffer(w.get(), b[3]), -EINVAL) << "cancelled twice";
  ASSERT_EQ(w->dequeueBuffer(w.get(), &b[3]), 0) << "the cancelled buffer comes back";
  EXPECT_EQ(w->dequeueBuffer(w.get(), &extra), -ENOMEM) << "fault after 5 dequeues";

  media_testing::WindowStats s = media_testing::GetWindowStats(w.get());
  // dequeuedNow is back to 4 after the cancel and re-dequeue; locks counts the single lockBuffer.
  EXPECT_EQ(s.bufferCount, 4);
  EXPECT_EQ(s.dequeues, 5);
  EXPECT_EQ(s.cancels, 1);
  EXPECT_EQ(s.locks, 1);
  EXPECT_EQ(s.dequeuedNow, 4);
  EXPECT_EQ(s.usage, 0x2100);
  EXPECT_EQ(s.buffersSize, 300000);
  // The value of the SCALE_TO_WINDOW constant set above.
  EXPECT_EQ(s.scalingMode, 1);
  // Returns every buffer so the client holds none when the window goes away.
  for (auto* x : b) EXPECT_EQ(w->cancelBuffer(w.get(), x), 0);
}

TEST(WindowTest, QueueingShowsOneBufferAtATime) {
  media_testing::WindowOptions o;
  o.dequeueTimeoutMs = 100;
  sp<ANativeWindow> w = media_testing::CreateTestWindow(o);
  ASSERT_EQ(native_window_set_buffer_count(w.get(), 3), 0);
  ANativeWindowBuffer* b[3];
  for (auto& x : b) ASSERT_EQ(w->dequeueBuffer(w.get(), &x), 0);
  ASSERT_EQ(w->queueBuffer(w.get(), b[0]), 0);
  ANativeWindowBuffer* again = nullptr;
  EXPECT_EQ(w->dequeueBuffer(w.get(), &again), -EBUSY) << "b[0] is on screen";
  ASSERT_EQ(w->queueBuffer(w.get(), b[1]), 0);
  // Queueing b[1] takes b[0] off the screen and frees it, so this dequeue succeeds.
  ASSERT_EQ(w->dequeueBuffer(w.get(), &again), 0);
  EXPECT_EQ(again->handle, b[0]->handle) << "the previous picture left the screen";
  EXPECT_EQ(media_testing::ShownFrames(w.get()).size(), 2u);
  // No timestamp was set, so the first shown frame reports -1.
  EXPECT_EQ(media_testing::ShownFrames(w.get())[0].timestampUs, -1);
  w->cancelBuffer(w.get(), again);
  w->cancelBuffer(w.get(), b[2]);
}

TEST(WindowTest, WrappedBufferOutlivesItsWindow) {
  // A component may still hold a window buffer when the window goes away;
  // its pixels must stay writable until the wrapper is dropped.
  sp<GraphicBuffer> wrapped;
  {
    sp<ANativeWindow> w = media_testing::CreateTestWindow();
    ANativeWindowBuffer* b = nullptr;
    ASSERT_EQ(w->dequeueBuffer(w.get(), &b), 0);
    wrapped = new GraphicBuffer(b, false);
    // The buffer is given back and the window dropped at the end of this scope, so only the
    // wrapper's reference remains.
    ASSERT_EQ(w->cancelBuffer(w.get(), b), 0);
  }
  uint8_t* px = nullptr;
  ASSERT_EQ(wrapped->lock(GRALLOC_USAGE_SW_WRITE_OFTEN, (void**)&px), OK);
  // Writes every byte to show that the whole mapping is still backed.
  memset(px, 0x5a, wrapped->byteSize());
  EXPECT_EQ(px[wrapped->byteSize() - 1], 0x5a);
}

TEST(WindowTest, SurfaceTokenResolvesToTheWindowWithAReference) {
  sp<ANativeWindow> w = media_testing::CreateTestWindow();
  jobject token = media_testing::SurfaceToken(w.get());
  // No JNIEnv is passed: the token alone identifies the window.
  ANativeWindow* got = ANativeWindow_fromSurface(nullptr, token);
  ASSERT_EQ(got, w.get());
  ANativeWindow_release(got);
  // Still valid after the release because the test's own sp keeps the window alive.
  EXPECT_EQ(ANativeWindow_getWidth(got), 320);
  // A pointer that is not a token from SurfaceToken resolves to nullptr.
  EXPECT_EQ(ANativeWindow_fromSurface(nullptr, reinterpret_cast<jobject>(&token)), nullptr);
}

TEST(WindowTest, RendererOnlyForReadableColours) {
  sp<ANativeWindow> w = media_testing::CreateTestWindow();
  sp<IMediaPlayerService> service = interface_cast<IMediaPlayerService>(
      defaultServiceManager()->getService(String16("media.player")));
  ASSERT_TRUE(service != nullptr);
  sp<IOMX> omx = service->getOMX();
  jobject surface = media_testing::SurfaceToken(w.get());
  const char* name = "OMX.vndr.video.decoder.avc";
  // Semi-planar YUV at 320x240, shown in full, is accepted.
  EXPECT_TRUE(omx->createRendererFromJavaSurface(nullptr, surface, name,
                                                 OMX_COLOR_FormatYUV420SemiPlanar, 320, 240, 320,
                                                 240, 0) != nullptr);
  EXPECT_TRUE(omx->createRendererFromJavaSurface(nullptr, surface, name,
                                                 (OMX_COLOR_FORMATTYPE)0x7FA30C03, 320, 240, 320,
                                                 240, 0) == nullptr)
      << "tiled pictures cannot be read";
  EXPECT_TRUE(omx->createRendererFromJavaSurface(nullptr, surface, name,
                                                 OMX_COLOR_FormatYUV420Planar, 320, 240, 640,
                                                 240, 0) == nullptr)
      << "shown part larger than the picture";
  // A null surface yields no renderer.
  EXPECT_TRUE(omx->createRendererFromJavaSurface(nullptr, nullptr, name,
                                                 OMX_COLOR_FormatYUV420Planar, 320, 240, 320,
                                                 240, 0) == nullptr);
}

TEST(WindowTest, AccessUnitsSplitAtPictureStarts) {
  // The low 5 bits of each NAL header give its type (7 SPS, 8 PPS, 5 IDR, 6 SEI, 1 other slice).
  // The next byte opens with first_mb_in_slice as an Exp-Golomb code: a leading 1 bit means 0
  // (0x88, 0x9a, 0x9b), and 0x40 starts with 010, meaning 1, so that slice continues its picture.
  const std::vector<uint8_t> stream = {
      0, 0, 0, 1, 0x67, 1,          // SPS
      0, 0, 0, 1, 0x68, 2,          // PPS
      0, 0, 1, 0x65, 0x88, 3,       // IDR slice, first_mb 0
      0, 0, 1, 0x65, 0x40, 4,       // second slice of the same picture
      0, 0, 0, 1, 0x06, 5,          // SEI: next unit
      0, 0, 1, 0x41, 0x9a, 6,       // slice, first_mb 0
      0, 0, 1, 0x41, 0x9b, 7};      // next picture
  std::vector<std::vector<uint8_t>> units = media_testing::SplitAccessUnits(stream);
  // The first unit is SPS, PPS and both IDR slices (6+6+6+6 = 24 bytes). The second is the SEI
  // with the first other slice (12). The last slice stands alone because its first_mb of 0 starts
  // a new picture.
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0].size(), 24u);
  EXPECT_EQ(units[1].size(), 12u);
  EXPECT_EQ(units[2], std::vector<uint8_t>({0, 0, 1, 0x41, 0x9b, 7}));
}

}  // namespace
