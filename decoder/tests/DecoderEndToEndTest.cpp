// Real H.264 through the decoder and the media platform stand-in, for both
// builds (this file is compiled once against each library).

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <OMX_Core.h>

#include "DecodeSession.h"
#include "OmxPublicInterface.h"
#include "TestClip.h"
#include "UdpListener.h"
#include "WaitUntil.h"
#include "WrapperSession.h"
#include "media_testing/Clips.h"
#include "media_testing/MediaFaults.h"
#include "media_testing/TestWindow.h"

#ifndef FRAMA_NATIVE_WINDOW
#include "FramaRenderer.h"
#endif

namespace {

// Faults and counters are set through free functions, not per session, so they outlive a test;
// SetUp starts each test from none, and TearDown clears the faults again even when a test stops
// early at a failed ASSERT.
class DecoderEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    media_testing::ResetMediaFaults();
    media_testing::ResetOmxCounters();
  }
  void TearDown() override { media_testing::ResetMediaFaults(); }

  // Decodes the clip from a decoder configured at initWidth x initHeight and
  // checks every shown frame against ffmpeg's checksums.
  void DecodeAndCompare(const std::string& clip, int initWidth, int initHeight) {
    // The session builds its test window in its constructor, and its destructor destroys any
    // handle still held; Create registers OnInput, OnOutput and OnError with the session as user
    // pointer.
    DecodeSession s;
    ASSERT_TRUE(s.Create()) << s.createError;
    ASSERT_EQ(0, s.Init(initWidth, initHeight));
    // Feed stamps the units 0, 40000, 80000 and so on, retrying each unit on -1 until an input
    // buffer frees up; ASSERT stops here if a unit is refused outright.
    ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip)));
    ASSERT_EQ(0, s.SendEnd());
    // The end flag was sent first, so deinit returns only after the last frame; timestamps is
    // written by the output thread, and reading it any earlier would race with OnOutput.
    EXPECT_EQ(0, omx_interface_deinit(s.handle()));
    std::vector<std::string> expected = media_testing::FfmpegFrameMd5(clip);
    ASSERT_FALSE(expected.empty());
#ifdef FRAMA_NATIVE_WINDOW
    std::vector<std::string> shown = s.ShownMd5();
    // Without pixel decoding, checksums cannot be compared, so only the number of shown frames is
    // checked against ffmpeg's.
    if (media_testing::ComponentDecodesPixels()) {
      EXPECT_EQ(expected, shown);
    } else {
      EXPECT_EQ(expected.size(), shown.size());
    }
#endif
    EXPECT_EQ(0, s.badOutputArgs.load());
    // OnOutput stores the 8-byte timestamp each frame carries, so frame i must hold the timestamp
    // Feed gave unit i; for example, the fourth frame (i = 3) must show 120000.
    ASSERT_EQ(expected.size(), s.timestamps.size());
    for (size_t i = 0; i < s.timestamps.size(); ++i) EXPECT_EQ(static_cast<int64_t>(i) * 40000, s.timestamps[i]);
  }
};

TEST_F(DecoderEndToEndTest, SmallClipMatchesFfmpegFrameForFrame) {
  DecodeAndCompare(MakeTestClip(320, 240, 8), 320, 240);
  EXPECT_EQ(0, media_testing::LiveNodeCount());
}

TEST_F(DecoderEndToEndTest, HdClipGoesThroughReconfigurationAndStillMatches) {
  // The decoder starts at 320x240 but the clip is 1280x720, so the component must report at least
  // one port-settings change before frames match.
  DecodeAndCompare(MakeTestClip(1280, 720, 4), 320, 240);
  EXPECT_GE(media_testing::GetOmxCounters().portSettingsChanged, 1u);
}

TEST_F(DecoderEndToEndTest, DroppedFramesStillEndTheStream) {
  std::string clip = MakeTestClip(320, 240, 6);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  // With the callback answering 0, every frame is declined: all six still reach OnOutput and the
  // stream still ends, but none is shown.
  s.outputReturn = 0;
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip)));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  EXPECT_EQ(6, s.outputCalls.load());
  EXPECT_TRUE(s.ShownMd5().empty());
}

TEST_F(DecoderEndToEndTest, ErrorEventReachesClientAndReleasesDeinit) {
  std::string clip = MakeTestClip(320, 240, 10);
  media_testing::MediaFaults faults;
  faults.errorEventAfterFrames = 2;
  faults.errorData1 = 0x80001001;
  faults.errorData2 = 7;
  media_testing::SetMediaFaults(faults);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  // The result is ignored: depending on timing, Feed stops at whichever unit first sees the
  // nonzero sticky error.
  s.Feed(media_testing::ReadAccessUnits(clip));  // may stop early on the error
  WaitUntil([&] { return omx_interface_error(s.handle()) != 0; }, 20000);
  EXPECT_EQ(27, omx_interface_error(s.handle()));
  // One injected event must give exactly one error callback.
  EXPECT_EQ(1, s.errorCalls.load());
  EXPECT_EQ(static_cast<int>(0x80001001), s.errorCode1.load());
  EXPECT_EQ(7, s.errorCode2.load());
  // No end of input was sent: deInit must not wait for a last frame.
  EXPECT_EQ(27, omx_interface_deinit(s.handle()));
}

TEST_F(DecoderEndToEndTest, RefusedEnableDuringReconfigurationSticksAsCommandError) {
  std::string clip = MakeTestClip(1280, 720, 3);
  media_testing::MediaFaults faults;
  faults.refuseCommand = OMX_CommandPortEnable;
  // The 1280x720 clip forces a reconfiguration from 320x240, and the port enable inside it is
  // refused; the sticky error becomes 20.
  media_testing::SetMediaFaults(faults);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  s.Feed(media_testing::ReadAccessUnits(clip));
  WaitUntil([&] { return omx_interface_error(s.handle()) != 0; }, 20000);
  EXPECT_EQ(20, omx_interface_error(s.handle()));
  // A later error event does not replace the first error.
  media_testing::InjectOmxEvent(OMX_EventError, 0x80001001, 0);
  // There is nothing to wait for when the error is kept, so a short sleep gives the event thread
  // time to handle the injected event.
  usleep(50000);
  EXPECT_EQ(20, omx_interface_error(s.handle()));
}

// A refusal that leaves decoding unable to go on is the sticky error at once,
// and deInit returns it instead of waiting for a last frame.
TEST_F(DecoderEndToEndTest, RefusedDisableEndsDecodingWithCommandError) {
  std::string clip = MakeTestClip(1280, 720, 3);
  media_testing::MediaFaults faults;
  faults.refuseCommand = OMX_CommandPortDisable;
  media_testing::SetMediaFaults(faults);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  s.Feed(media_testing::ReadAccessUnits(clip));  // stops at the error
  // deinit returns the sticky 20 without waiting, even though no end of input was sent.
  EXPECT_EQ(20, omx_interface_deinit(s.handle()));
  EXPECT_EQ(20, omx_interface_error(s.handle()));
  EXPECT_EQ(0, omx_interface_destroy(s.handle()));
  // The handle is already destroyed, so release keeps the session's destructor from destroying it
  // a second time.
  s.release();
  EXPECT_EQ(0, media_testing::LiveNodeCount());
}

// DiagnosticsWatch must be listening before deinit starts, so the waiting line it looks for is not
// missed.
TEST_F(DecoderEndToEndTest, ErrorSetWhileDeinitWaitsForTheLastFrameReleasesIt) {
  DiagnosticsWatch diagnostics;
  ASSERT_TRUE(diagnostics.ok());
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  media_testing::MediaFaults faults;
  // The faults are set only after Init, so starting is unaffected and only the port disable of the
  // later injected settings change is refused.
  faults.refuseCommand = OMX_CommandPortDisable;
  media_testing::SetMediaFaults(faults);
  // No end of input: deInit waits for a last frame that will not come ...
  int result = -1;
  // The stopper thread writes result, and the main thread reads it only after join.
  std::thread stopper([&] { result = omx_interface_deinit(s.handle()); });
  // The event is injected only once deinit is seen blocking, so the error has to release a wait
  // that is already in progress.
  ASSERT_TRUE(diagnostics.WaitFor("WAIT FOR END OF OUTPUT STREAM OR ERROR"));
  // ... until a settings change whose port disable is refused.
  EXPECT_EQ(1, media_testing::InjectOmxEvent(OMX_EventPortSettingsChanged, 1, 0));
  stopper.join();
  EXPECT_EQ(20, result);
}

TEST_F(DecoderEndToEndTest, RefusedOutputBufferEndsDecodingWithFillError) {
  std::string clip = MakeTestClip(320, 240, 12);
  // Shown frames come back through the window (libFrama16) or the hand-back
  // (libFrama9); declined ones through the output thread's refill.
  for (int show : {1, 0}) {
    DecodeSession s;
    ASSERT_TRUE(s.Create());
    s.outputReturn = show;
    ASSERT_EQ(0, s.Init(320, 240));
    media_testing::MediaFaults faults;
    faults.refuseFillBufferAfter = 2;
    // These faults are set after Init, so Init is not counted toward the refusal.
    media_testing::SetMediaFaults(faults);
    s.Feed(media_testing::ReadAccessUnits(clip));  // stops at the error
    EXPECT_EQ(8, omx_interface_deinit(s.handle())) << "output callback answering " << show;
    // The faults are cleared at the end of each round so the second session's Init is not refused.
    media_testing::ResetMediaFaults();
  }
}

TEST_F(DecoderEndToEndTest, DestroyEndsWhileAReconfigurationWaitsForBuffers) {
  DiagnosticsWatch diagnostics;
  ASSERT_TRUE(diagnostics.ok());
  std::string clip = MakeTestClip(1280, 720, 3);
  media_testing::MediaFaults faults;
  // With output buffers held back on port disable, the reconfiguration stays parked on its wait
  // line; destroy must still return and leave no node behind.
  faults.holdOutputOnDisable = true;
  media_testing::SetMediaFaults(faults);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip)));
  ASSERT_TRUE(diagnostics.WaitFor("PortSettingsChanged WAIT FOR OUTPUT PORT BUFFERS TO RETURN"));
  EXPECT_EQ(0, omx_interface_destroy(s.handle()));
  s.release();
  EXPECT_EQ(0, media_testing::LiveNodeCount());
}

TEST_F(DecoderEndToEndTest, CreationFailuresCarryTheirCodes) {
  media_testing::MediaFaults faults;
  faults.hideComponent = true;
  media_testing::SetMediaFaults(faults);
  int err = -1;
  // A hidden component makes creation fail with 6, and the availability query then answers 0.
  EXPECT_EQ(nullptr, decoder_create(&err, nullptr));
  EXPECT_EQ(6, err);
  EXPECT_EQ(0, omx_component_is_available("OMX.vndr.video.decoder.avc"));

  // A fresh MediaFaults for each case leaves only one fault active at a time.
  faults = media_testing::MediaFaults();
  faults.noMediaPlayerService = true;
  media_testing::SetMediaFaults(faults);
  EXPECT_EQ(nullptr, decoder_create(&err, nullptr));
  EXPECT_EQ(3, err);

  faults = media_testing::MediaFaults();
  faults.allocateNodeFails = true;
  media_testing::SetMediaFaults(faults);
  EXPECT_EQ(nullptr, decoder_create(&err, nullptr));
  EXPECT_EQ(4, err);

  faults = media_testing::MediaFaults();
  faults.failSetPortDefinitionPort = 0;
  media_testing::SetMediaFaults(faults);
  EXPECT_EQ(nullptr, decoder_create(&err, nullptr));
  EXPECT_EQ(14, err);
  // Setting -1 turns off the set fault of the previous case, so only the get fault on port 0
  // applies.
  faults.failSetPortDefinitionPort = -1;
  faults.failGetPortDefinitionPort = 0;
  media_testing::SetMediaFaults(faults);
  EXPECT_EQ(nullptr, decoder_create(&err, nullptr));
  EXPECT_EQ(13, err);
  // None of the failed creations may leave a node allocated.
  EXPECT_EQ(0, media_testing::LiveNodeCount());

  media_testing::ResetMediaFaults();
  EXPECT_EQ(1, omx_component_is_available("OMX.vndr.video.decoder.avc"));
  // The name lookup is case-sensitive: the lowercase spelling is not found.
  EXPECT_EQ(0, omx_component_is_available("omx.vndr.video.decoder.avc"));
  EXPECT_EQ(nullptr, decoder_create(&err, "OMX.nobody.decoder"));
  // An unknown component name fails with the same code 6 as a hidden one.
  EXPECT_EQ(6, err);
}

TEST_F(DecoderEndToEndTest, ImpossibleBufferCountIsRefused) {
  media_testing::MediaFaults faults;
  // A component that reports 10001 input buffers passes creation but fails Init with 13.
  faults.inputBufferCountActual = 10001;
  media_testing::SetMediaFaults(faults);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  EXPECT_EQ(13, s.Init(320, 240));
  // The deinit result is ignored; the session's destructor still destroys the handle.
  omx_interface_deinit(s.handle());
}

TEST_F(DecoderEndToEndTest, InputAfterEndOfInputIsDropped) {
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_EQ(0, s.SendEnd());
  uint64_t before = media_testing::GetOmxCounters().emptyBufferCalls;
  char data[16] = {0, 0, 0, 1};
  // After the end flag, input is answered 0 but never reaches the component, as the unchanged
  // emptyBufferCalls shows.
  EXPECT_EQ(0, omx_interface_send_input_data(s.handle(), data, sizeof(data), 0));
  EXPECT_EQ(before, media_testing::GetOmxCounters().emptyBufferCalls);
  void* info = &data;
  void* mem = &data;
  // info and mem were pre-set to non-null, proving that a refused reservation clears both outputs.
  EXPECT_EQ(-2, omx_interface_reserve_input_buffer(s.handle(), &info, &mem));
  EXPECT_EQ(nullptr, info);
  EXPECT_EQ(nullptr, mem);
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
}

TEST_F(DecoderEndToEndTest, EndOfInputWithoutAFreeBufferAndOversizedInput) {
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  std::vector<void*> reserved;
  void* info = nullptr;
  void* mem = nullptr;
  // Reserving until the call stops answering 0 leaves no free input buffer for the end flag, which
  // then answers -1.
  while (omx_interface_reserve_input_buffer(s.handle(), &info, &mem) == 0) {
    ASSERT_NE(nullptr, mem);
    reserved.push_back(info);
  }
  ASSERT_FALSE(reserved.empty());
  EXPECT_EQ(-1, omx_interface_send_end_of_input_flag(s.handle(), 0));
  // Input is still open: more bytes than a buffer holds are refused whole.
  std::vector<char> huge(8 * 1024 * 1024, 0);
  uint64_t before = media_testing::GetOmxCounters().emptyBufferCalls;
  // The 8 MiB block answers 32 and empties no buffer.
  EXPECT_EQ(32, omx_interface_send_input_data(s.handle(), huge.data(), huge.size(), 0));
  EXPECT_EQ(before, media_testing::GetOmxCounters().emptyBufferCalls);
  // A reserved buffer goes out as the final one.
  EXPECT_EQ(0, omx_interface_send_final_buffer(s.handle(), reserved[0], 0));
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
}

TEST_F(DecoderEndToEndTest, DestroyingWhileTheOutputThreadWaitsEndsPromptly) {
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  auto start = std::chrono::steady_clock::now();
  // Destroy is called right after Init with no input sent, while the output thread is waiting; it
  // must return within ten seconds and free the node.
  EXPECT_EQ(0, omx_interface_destroy(s.handle()));
  s.release();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(0, media_testing::LiveNodeCount());
}

TEST_F(DecoderEndToEndTest, NullHandlesAndCompressionSelectors) {
  // With a null handle most calls answer 2, while destroy and the semaphore setup answer 0.
  EXPECT_EQ(2, omx_interface_init(nullptr, 320, 240));
  EXPECT_EQ(2, omx_interface_deinit(nullptr));
  EXPECT_EQ(0, omx_interface_destroy(nullptr));
  EXPECT_EQ(2, omx_interface_error(nullptr));
  EXPECT_EQ(2, omx_interface_send_input_data(nullptr, nullptr, 0, 0));
  EXPECT_EQ(2, omx_decoder_set_input_compression_format(nullptr, 0));
  EXPECT_EQ(0, omx_setup_input_semaphore(nullptr));
#ifdef FRAMA_NATIVE_WINDOW
  EXPECT_EQ(1, setNativeWindow(nullptr, nullptr, nullptr, nullptr));
#endif
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  EXPECT_EQ(0, omx_decoder_set_input_compression_format(s.handle(), 3));
  EXPECT_EQ(0, omx_decoder_set_input_compression_format(s.handle(), 7));
  EXPECT_EQ(0, omx_decoder_set_input_packing_format(s.handle(), 5));
  media_testing::MediaFaults faults;
  faults.failGetPortDefinitionPort = 0;
  media_testing::SetMediaFaults(faults);
  // The selector must read the input port definition, so with that read failing it answers -1.
  EXPECT_EQ(-1, omx_decoder_set_input_compression_format(s.handle(), 1));
  // A handle that never started only frees its (empty) buffer lists.
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
}

TEST_F(DecoderEndToEndTest, InputSemaphoreWakesAWaitingClient) {
  std::string clip = MakeTestClip(320, 240, 6);
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  // The semaphore is set up before Init; the loops below block on omx_sem_wait instead of the
  // session's callback wait, so they would hang unless the semaphore is posted as input buffers
  // come free.
  ASSERT_EQ(0, omx_setup_input_semaphore(s.handle()));
  ASSERT_EQ(0, s.Init(320, 240));
  long long ts = 0;
  for (const auto& unit : media_testing::ReadAccessUnits(clip)) {
    int rc;
    while ((rc = omx_interface_send_input_data(s.handle(), const_cast<uint8_t*>(unit.data()),
                                               unit.size(), ts)) == -1) {
      omx_sem_wait();
    }
    ASSERT_EQ(0, rc);
    ts += 40000;
  }
  int rc;
  while ((rc = omx_interface_send_end_of_input_flag(s.handle(), 0)) == -1) omx_sem_wait();
  EXPECT_EQ(0, rc);
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  EXPECT_EQ(6, s.outputCalls.load());
  // Teardown comes after deinit, once nothing can post the semaphore any more.
  EXPECT_EQ(0, omx_teardown_input_semaphore());
}

// Texts of the diagnostics lines (after the "(Func:...|) " prefix).
std::vector<std::string> DiagnosticTexts(UdpListener& server, const std::string& tag) {
  // Drain collects for 300 before filtering; a line such as "(Func:fn|Src.cpp:7|) level 0" becomes
  // "level 0", and a line without the marker is kept whole.
  std::vector<std::string> out;
  for (const std::string& d : server.Drain(300)) {
    if (DatagramTag(d) != tag) continue;
    std::string text = DatagramText(d);
    size_t at = text.find("|) ");
    out.push_back(at == std::string::npos ? text : text.substr(at + 3));
  }
  return out;
}

// Only an exact, whole-line match counts.
bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines) {
    if (l == text) return true;
  }
  return false;
}

TEST_F(DecoderEndToEndTest, EventsTheDecoderDoesNotActOnAreOnlyLogged) {
  UdpListener server;
  ASSERT_TRUE(server.ok());
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  // This drops the lines from Create and Init, so only those from the injected events are
  // searched.
  server.Drain(100);
  // A settings change on port 0 and a buffer-flag event are only logged: the expected texts,
  // including the trailing space and newline, appear verbatim, the sticky error stays 0 and the
  // stream still ends normally.
  ASSERT_EQ(1, media_testing::InjectOmxEvent(OMX_EventPortSettingsChanged, 0, 0));
  ASSERT_EQ(1, media_testing::InjectOmxEvent(OMX_EventBufferFlag, 1, 0));
  std::vector<std::string> lines = DiagnosticTexts(server, "Omx");
  EXPECT_TRUE(HasLine(lines, "ERROR: PORT SETTING CHANGED - being called on INPUT PORT \n"));
  EXPECT_TRUE(HasLine(lines, "Unknown Event (4, 1, 0)"));
  EXPECT_EQ(0, omx_interface_error(s.handle()));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
}

#ifdef FRAMA_NATIVE_WINDOW

TEST_F(DecoderEndToEndTest, FrameRateLineEveryFiftyShownFrames) {
  std::string clip = MakeTestClip(320, 240, 60);
  UdpListener server;
  ASSERT_TRUE(server.ok());
  // Collected while decoding: a thousand lines would overflow the socket.
  std::atomic<bool> stop{false};
  std::vector<std::string> perf;
  std::thread collector([&] {
    while (!stop.load()) {
      std::string d = server.Receive(20);
      if (!d.empty() && DatagramTag(d) == "Performance") perf.push_back(DatagramText(d));
    }
  });
  DecodeSession s;
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip)));
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
  // The wait lets the last datagrams arrive before the collector stops.
  usleep(100000);
  stop = true;
  collector.join();
  ASSERT_EQ(1u, perf.size());  // the 50th frame; not the 49th, not the 60th
  EXPECT_NE(std::string::npos, perf[0].find("|) fps ")) << perf[0];
}

TEST_F(DecoderEndToEndTest, WindowBufferCountRaisedToCoverUndequeuedBuffers) {
  // Six buffers from the component plus the two the window keeps make 8; all 8 are dequeued and 2
  // are cancelled back, leaving the window its two.
  DecodeSession s;  // component 6 actual / 6 min, window keeps 2
  ASSERT_TRUE(s.Create());
  ASSERT_EQ(0, s.Init(320, 240));
  media_testing::WindowStats stats = media_testing::GetWindowStats(s.window());
  EXPECT_EQ(8, stats.bufferCount);
  EXPECT_EQ(8, stats.dequeues);
  EXPECT_EQ(2, stats.cancels);
  EXPECT_EQ(0x2100, stats.usage & 0x2100);
  EXPECT_EQ(1, stats.scalingMode);
  EXPECT_EQ(17, stats.geometryFormat);
  // The crop follows the Init size of 320x240.
  EXPECT_EQ(320, stats.crop.right);
  EXPECT_EQ(240, stats.crop.bottom);
  ASSERT_EQ(0, s.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(s.handle()));
}

TEST_F(DecoderEndToEndTest, ProtectedUsageNeedsAWindowThatQueuesToTheCompositor) {
  media_testing::MediaFaults faults;
  // This usage fault together with a window that does not queue to the compositor makes Init
  // answer -1.
  faults.graphicBufferUsage = 0x4000;
  media_testing::SetMediaFaults(faults);
  media_testing::WindowOptions options;
  options.queuesToComposer = false;
  DecodeSession s(options);
  ASSERT_TRUE(s.Create());
  EXPECT_EQ(-1, s.Init(320, 240));
  omx_interface_deinit(s.handle());
}

#else

TEST_F(DecoderEndToEndTest, RendererHandsEachBufferBackAfterTwoMoreFrames) {
  std::string clip = MakeTestClip(320, 240, 6);
  WrapperSession s;
  // The wrapper's Start answers 1 on success, unlike the flat interface's 0.
  ASSERT_EQ(1, s.Start(320, 240));
  uint64_t fillsAtStart = media_testing::GetOmxCounters().fillBufferCalls;
  ASSERT_TRUE(s.Feed(media_testing::ReadAccessUnits(clip)));
  s.Finish();
  ASSERT_EQ(6u, s.Shown().size());
  // Six frames shown: the first four went back to the decoder, the last two
  // still waited in the hand-back slots.
  EXPECT_EQ(fillsAtStart + 4, media_testing::GetOmxCounters().fillBufferCalls);

  // An idle renderer with no frame renders nothing and answers 1; a null renderer answers 2.
  FramaRenderer* idle = new FramaRenderer(nullptr);
  EXPECT_EQ(1, omx_surface_render(nullptr, nullptr, 0, nullptr, idle));
  EXPECT_EQ(0, idle->mRenderedFrames);
  EXPECT_EQ(2, omx_surface_render(nullptr, nullptr, 8, nullptr, nullptr));
  EXPECT_EQ(0, delete_renderer(idle));
}

TEST_F(DecoderEndToEndTest, RendererRemovedMidStreamStillLetsTheStreamEnd) {
  std::string clip = MakeTestClip(320, 240, 12);
  WrapperSession s;
  ASSERT_EQ(1, s.Start(320, 240));
  std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(clip);
  std::vector<std::vector<uint8_t>> first(units.begin(), units.begin() + 4);
  std::vector<std::vector<uint8_t>> rest(units.begin() + 4, units.end());
  ASSERT_TRUE(s.Feed(first, false));
  // The first four units were fed with the renderer still present; the remaining eight still come
  // out after it is removed, so all twelve reach the output callback but fewer than twelve are
  // shown.
  EXPECT_EQ(1, s.wrapper()->destroyRender());  // before destroyDecoder, as a player does
  ASSERT_TRUE(s.Feed(rest));
  s.Finish();
  EXPECT_EQ(12, s.outputCalls.load());
  EXPECT_LT(s.Shown().size(), 12u);
}

#endif

}  // namespace
