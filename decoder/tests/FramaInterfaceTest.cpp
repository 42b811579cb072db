// The wrapper object over the flat interface: its "Frama" log lines, the
// missing-decoder answers and a full run through createRender.

#include <android/log.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "DecodeSession.h"
#include "FramaInterface.h"
#include "LogCapture.h"
#include "UdpListener.h"
#include "media_testing/Clips.h"
#include "media_testing/MediaFaults.h"
#include "media_testing/TestWindow.h"

namespace {

// Counts frames through the user pointer and answers 1, the same answer DecodeSession gives by
// default.
int CountFrames(void*, void*, unsigned int, void*, void* user) {
  ++*static_cast<int*>(user);
  return 1;
}

class FramaInterfaceTest : public ::testing::Test {
 protected:
  // One capture file per process: both builds' tests may run at once.
  FramaInterfaceTest()
      : log_(std::string(::testing::TempDir()) + "frama_interface_log." +
             std::to_string(getpid()) + ".txt") {}
  void SetUp() override {
    media_testing::ResetMediaFaults();
    log_.Clear();
  }
  void TearDown() override { media_testing::ResetMediaFaults(); }
  LogCapture log_;
};

// Without createDecoder, each call answers its no-decoder value; only the first five log, at INFO
// and in call order, and getLastError answers the flat interface's null-handle 2.
TEST_F(FramaInterfaceTest, WithoutADecoderEveryOperationSaysSo) {
  // Through the interface, as a player holds it (the class itself is not exported).
  IFramaWrapper* w = createFramaInterface(7);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(-1, w->registerOutputCallback(nullptr, nullptr));
  EXPECT_EQ(-1, w->registerErrorCallback(nullptr, nullptr));
  EXPECT_EQ(-2, w->sendInputData(nullptr, 0, 0));
  EXPECT_EQ(-1, w->semInit());
  EXPECT_EQ(-1, w->createRender(nullptr, nullptr, nullptr, 320, 240));
  EXPECT_EQ(2, w->getLastError());
  EXPECT_EQ(1, w->destroyDecoder());
  EXPECT_EQ(1, w->destroyRender());
  destroyFramaInterface(w);
  destroyFramaInterface(nullptr);
  std::vector<std::string> info = log_.Texts("Frama", ANDROID_LOG_INFO);
  const char* expected[] = {
      "Should not call registerOutputCallback() because m_pOMXDecoder is NULL!",
      "Should not call registerErrorCallback() because m_pOMXDecoder is NULL!",
      "Should not call sendInputData() because m_pOMXDecoder is NULL!",
      "Should not call semInit() because m_pOMXDecoder is NULL!",
      "Should not call createRender() because m_pOMXDecoder is NULL!"};
  ASSERT_EQ(5u, info.size());
  for (int i = 0; i < 5; ++i) EXPECT_EQ(expected[i], info[i]);
}

// Creation fails with -1 and logs code 6 while the component is hidden.
TEST_F(FramaInterfaceTest, CreationAndStartFailuresDropTheDecoder) {
  media_testing::MediaFaults faults;
  faults.hideComponent = true;
  media_testing::SetMediaFaults(faults);
  IFramaWrapper* w = createFramaInterface(0);
  EXPECT_EQ(-1, w->createDecoder(320, 240));
  EXPECT_TRUE(log_.Contains("Frama", "decoder_create() return NULL, errcode:6"));

  faults.hideComponent = false;
  faults.inputBufferCountActual = 10001;
  media_testing::SetMediaFaults(faults);
  // The second createDecoder succeeds, but the 10001-buffer fault makes createRender's init fail
  // with 13.
  ASSERT_EQ(1, w->createDecoder(320, 240));
  auto window = media_testing::CreateTestWindow();
  EXPECT_EQ(-1, w->createRender(nullptr, nullptr, media_testing::SurfaceToken(window.get()), 300, 230));
  // The logged size is rounded up to multiples of 16: 300 becomes 304 (19 x 16) and 230 becomes
  // 240 (15 x 16).
  EXPECT_TRUE(log_.Contains("Frama", "omx_interface_init() failed, errcode:13, WxH:304x240"));
  // A failed start drops the decoder, so later calls answer as if there had never been one, and no
  // node remains.
  EXPECT_EQ(-1, w->registerOutputCallback(nullptr, nullptr));
  EXPECT_EQ(0, media_testing::LiveNodeCount());
  destroyFramaInterface(w);
}

TEST_F(FramaInterfaceTest, FullRunRoundsTheSizeAndEndsWithNullData) {
  UdpListener diagnostics;
  ASSERT_TRUE(diagnostics.ok());
  media_testing::ClipRecipe recipe;
  recipe.frames = 5;
  std::string clip = media_testing::MakeClip(recipe);
  ASSERT_FALSE(clip.empty());

  IFramaWrapper* w = createFramaInterface(0);
  // 1366x766 is rounded to 1376x768 (86 x 16 and 48 x 16), as the initV2 diagnostics line checked
  // below shows.
  ASSERT_EQ(1, w->createDecoder(1366, 766));
  int frames = 0;
  EXPECT_EQ(0, w->registerOutputCallback(reinterpret_cast<void*>(&CountFrames), &frames));
  EXPECT_EQ(0, w->semInit());
  auto window = media_testing::CreateTestWindow();
  ASSERT_EQ(1, w->createRender(nullptr, nullptr, media_testing::SurfaceToken(window.get()), 1366, 766));
  long long ts = 0;
  for (auto& unit : media_testing::ReadAccessUnits(clip)) {
    int rc;
    while ((rc = w->sendInputData(unit.data(), static_cast<int>(unit.size()), ts)) == -1) w->semWait();
    ASSERT_EQ(0, rc);
    ts += 40000;
  }
  int rc;
  while ((rc = w->sendInputData(nullptr, 0, 0)) == -1) w->semWait();
  EXPECT_EQ(0, rc);
  EXPECT_EQ(1, w->destroyRender());
  EXPECT_EQ(1, w->destroyDecoder());
  EXPECT_EQ(5, frames);
  EXPECT_EQ(2, w->getLastError());  // the decoder is gone
  destroyFramaInterface(w);

  EXPECT_TRUE(log_.Contains("Frama", "omx_interface_send_end_of_input_flag, RtnValue=0"));
  bool sized = false;
  for (const std::string& d : diagnostics.Drain()) {
    if (DatagramText(d).find("|) OmxInterfaceDecoder::initV2 (1376, 768)") != std::string::npos) sized = true;
  }
  EXPECT_TRUE(sized);
  // The end-of-input line is expected at ERROR priority even when it returned 0, and the create
  // success line at VERBOSE.
  for (const LogLine& line : log_.Lines("Frama")) {
    if (line.text.rfind("omx_interface_send_end_of_input_flag", 0) == 0) {
      EXPECT_EQ(ANDROID_LOG_ERROR, line.priority);
    }
    if (line.text.rfind("createDecoder() succ", 0) == 0) {
      EXPECT_EQ(ANDROID_LOG_VERBOSE, line.priority);
    }
  }
}

}  // namespace
