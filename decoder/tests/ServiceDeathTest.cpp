// The media server dying under a decoder, at each moment a player meets it:
// no call blocks once the service is gone, every call gives the same error,
// window buffers go back to the window, and a new decoder on the restarted
// server decodes frame for frame. Built against each library.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <OMX_Core.h>
#include <utils/Errors.h>

#include "DecodeSession.h"
#include "OmxPublicInterface.h"
#include "TestClip.h"
#include "UdpListener.h"
#include "WaitUntil.h"
#include "WrapperSession.h"
#include "media_testing/Clips.h"
#include "media_testing/MediaFaults.h"
#include "media_testing/TestWindow.h"

namespace {

using media_testing::MediaFaults;
using Clock = std::chrono::steady_clock;

const int kDead = android::DEAD_OBJECT;
const double kPromptSeconds = 1.0;

// Runs a decoder call and checks that it came back within a second.
int Prompt(const std::string& what, const std::function<int()>& call) {
  const Clock::time_point start = Clock::now();
  const int rc = call();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_LT(seconds, kPromptSeconds) << what << " took " << seconds << " s";
  return rc;
}

enum class Stage { kCreate, kInit, kFeed, kDeinit };

// One moment of the server's death.
struct Moment {
  const char* name;
  Stage stage;      // the first call that runs into the death
  const char* phase;  // in the diagnostics line that reports it
  int width, height, frames;
  bool armOnceStarted;  // the switch is set once decoding runs
  std::function<void(MediaFaults*)> arm;
};

const Moment kMoments[] = {
    {"before allocateNode", Stage::kCreate, "connecting", 320, 240, 8, false,
     [](MediaFaults* f) { f->deathAtAllocateNode = true; }},
    {"moving to Executing", Stage::kInit, "starting", 320, 240, 8, false,
     [](MediaFaults* f) {
       f->deathAtCommand = OMX_CommandStateSet;
       f->deathAtCommandParam = OMX_StateExecuting;
     }},
    {"mid-stream, buffers at the component", Stage::kFeed, "decoding", 320, 240, 30, false,
     [](MediaFaults* f) { f->deathAfterFrames = 2; }},
    {"port reconfiguration", Stage::kFeed, "reconfiguring the output port", 1280, 720, 3, false,
     [](MediaFaults* f) {
       f->deathAtCommand = OMX_CommandPortDisable;
       f->deathAtCommandParam = 1;
     }},
    {"deInit's drain", Stage::kDeinit, "draining", 320, 240, 8, false,
     [](MediaFaults* f) { f->deathAtEndOfInput = true; }},
    {"deInit's walk to Idle", Stage::kDeinit, "stopping", 320, 240, 8, true,
     [](MediaFaults* f) {
       f->deathAtCommand = OMX_CommandStateSet;
       f->deathAtCommandParam = OMX_StateIdle;
     }},
};

class ServiceDeathTest : public ::testing::TestWithParam<Moment> {
 protected:
  void SetUp() override {
    media_testing::ResetMediaFaults();
    media_testing::ResetOmxCounters();
  }
  void TearDown() override {
    media_testing::ResetMediaFaults();
    media_testing::WaitForMediaServerReaped();
  }

  // Waits (a while) for the death to reach the decoder, for moments that
  // come while the component works on its own.
  static void AwaitError(const std::function<int()>& error) {
    WaitUntil([&] { return error() != 0; }, 10000, 2);
  }

  // What the window shows is what the component filled before it died; the
  // decoder leaves no window buffer dequeued (the dead component's go back).
  static void ExpectWindowLeftClean(ANativeWindow* window) {
    media_testing::WindowStats stats = media_testing::GetWindowStats(window);
    EXPECT_EQ(0, stats.dequeuedNow);
    EXPECT_LE(media_testing::ShownFrames(window).size(),
              media_testing::GetOmxCounters().framesDecoded);
  }
};

// The flat functions, as a player drives them.
TEST_P(ServiceDeathTest, FlatCallsReturnTheDeathPromptly) {
  const Moment& m = GetParam();
  DiagnosticsWatch diagnostics;
  ASSERT_TRUE(diagnostics.ok());
  const std::string clip = MakeTestClip(m.width, m.height, m.frames);
  MediaFaults faults;
  m.arm(&faults);
  if (!m.armOnceStarted) media_testing::SetMediaFaults(faults);
  const int deaths = media_testing::MediaServerDeaths();

  {
    DecodeSession s;
    const bool created = Prompt("decoder_create", [&] { return s.Create() ? 0 : s.createError; }) == 0;
    if (m.stage == Stage::kCreate) {
      EXPECT_FALSE(created);
      EXPECT_EQ(kDead, s.createError);
    } else {
      ASSERT_TRUE(created) << s.createError;
      const int init = Prompt("init", [&] { return s.Init(320, 240); });
      if (m.stage == Stage::kInit) {
        EXPECT_EQ(kDead, init);
      } else {
        ASSERT_EQ(0, init);
        if (m.armOnceStarted) media_testing::SetMediaFaults(faults);
        const bool fed = s.Feed(media_testing::ReadAccessUnits(clip));
        if (m.stage == Stage::kDeinit) {
          EXPECT_TRUE(fed);
          EXPECT_EQ(0, s.SendEnd());
        } else {
          // The input may all be in before the death; the end then goes too.
          const int end = fed ? s.SendEnd() : kDead;
          EXPECT_TRUE(end == 0 || end == kDead) << end;
          AwaitError([&] { return omx_interface_error(s.handle()); });
        }
      }
      void* h = s.handle();
      EXPECT_EQ(kDead, Prompt("deinit", [&] { return omx_interface_deinit(h); }));
      EXPECT_EQ(kDead, Prompt("error", [&] { return omx_interface_error(h); }));
      uint8_t unit[16] = {0, 0, 0, 1};
      EXPECT_EQ(kDead, Prompt("send", [&] {
                  return omx_interface_send_input_data(h, unit, sizeof(unit), 0);
                }));
      void* record = nullptr;
      void* data = nullptr;
      EXPECT_EQ(kDead, Prompt("reserve", [&] {
                  return omx_interface_reserve_input_buffer(h, &record, &data);
                }));
      EXPECT_EQ(kDead, Prompt("final", [&] { return omx_interface_send_final_buffer(h, record, 0); }));
      EXPECT_EQ(kDead, Prompt("end of input", [&] { return omx_interface_send_end_of_input_flag(h, 0); }));
      EXPECT_EQ(0, Prompt("destroy", [&] { return omx_interface_destroy(h); }));
      s.release();
    }
    ExpectWindowLeftClean(s.window());
  }
  EXPECT_EQ(deaths + 1, media_testing::MediaServerDeaths());
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // late lines would show
  std::vector<std::string> lines = diagnostics.Starting("MEDIA SERVICE DIED");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::string("MEDIA SERVICE DIED while ") + m.phase + " (error -32)", lines[0]);

  // The restarted server decodes the next decoder's clip frame for frame.
  media_testing::ResetMediaFaults();
  const std::string fresh = MakeTestClip(320, 240, 8);
  DecodeSession next;
  ASSERT_TRUE(next.Create()) << next.createError;
  ASSERT_EQ(0, next.Init(320, 240));
  ASSERT_TRUE(next.Feed(media_testing::ReadAccessUnits(fresh)));
  ASSERT_EQ(0, next.SendEnd());
  EXPECT_EQ(0, omx_interface_deinit(next.handle()));
  const std::vector<std::string> expected = media_testing::FfmpegFrameMd5(fresh);
  EXPECT_EQ(expected.size(), next.timestamps.size());
#ifdef FRAMA_NATIVE_WINDOW
  if (media_testing::ComponentDecodesPixels()) {
    EXPECT_EQ(expected, next.ShownMd5());
  }
#endif
}

// The wrapper, which shows frames through the window (libFrama16) or the
// renderer, whose binder dies with the server (libFrama9).
TEST_P(ServiceDeathTest, WrapperCallsReturnPromptly) {
  const Moment& m = GetParam();
  const std::string clip = MakeTestClip(m.width, m.height, m.frames);
  MediaFaults faults;
  m.arm(&faults);
  if (!m.armOnceStarted) media_testing::SetMediaFaults(faults);

  WrapperSession s;
  IFramaWrapper* w = s.wrapper();
  const int started = Prompt("start", [&] { return s.Start(320, 240); });
  if (m.stage == Stage::kCreate || m.stage == Stage::kInit) {
    // The decoder is gone with the failed start; calls say so at once.
    EXPECT_EQ(-1, started);
    EXPECT_EQ(2, Prompt("getLastError", [&] { return w->getLastError(); }));
  } else {
    ASSERT_EQ(1, started);
    if (m.armOnceStarted) media_testing::SetMediaFaults(faults);
    const bool fed = s.Feed(media_testing::ReadAccessUnits(clip));
    if (m.stage == Stage::kDeinit) {
      EXPECT_TRUE(fed);
      // Only deInit meets the death: it waits for the last frame or Idle.
      EXPECT_EQ(1, Prompt("destroyDecoder", [&] { return w->destroyDecoder(); }));
    } else {
      AwaitError([&] { return w->getLastError(); });
      EXPECT_EQ(kDead, Prompt("getLastError", [&] { return w->getLastError(); }));
      uint8_t unit[16] = {0, 0, 0, 1};
      EXPECT_EQ(kDead, Prompt("sendInputData", [&] { return w->sendInputData(unit, 16, 0); }));
      EXPECT_EQ(kDead, Prompt("end of stream", [&] { return w->sendInputData(nullptr, 0, 0); }));
      EXPECT_EQ(kDead, Prompt("semWait", [&] { return w->semWait(); }));
      EXPECT_EQ(1, Prompt("destroyDecoder", [&] { return w->destroyDecoder(); }));
    }
  }
  EXPECT_EQ(1, Prompt("destroyRender", [&] { return w->destroyRender(); }));
  ExpectWindowLeftClean(s.window());
}

INSTANTIATE_TEST_SUITE_P(Moments, ServiceDeathTest, ::testing::ValuesIn(kMoments),
                         [](const ::testing::TestParamInfo<Moment>& moment) {
                           std::string name;
                           for (const char* c = moment.param.name; *c; ++c) {
                             if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

// Kills the server at random moments of whole decoding runs and counts the
// runs in which a call did not come back (hangs) or in which deInit did not
// give the death once a call had (a death met by a call and its notice
// race each other); neither may happen. FRAMA_DEATH_SOAK_RUNS sets the
// number of runs (the suite runs a few).
TEST(ServiceDeathSoak, RandomDeathsNeverHang) {
  const char* env = getenv("FRAMA_DEATH_SOAK_RUNS");
  const int runs = env != nullptr ? atoi(env) : 8;
  const std::string clip = MakeTestClip(320, 240, 12);
  const std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(clip);
  std::mt19937 rng(static_cast<unsigned>(Clock::now().time_since_epoch().count()));
  int hangs = 0, deaths = 0, mismatches = 0;
  for (int run = 0; run < runs; ++run) {
    media_testing::ResetMediaFaults();
    // A death at a random call of the run, or at a random time from another thread.
    MediaFaults faults;
    const bool byCall = rng() % 2 == 0;
    if (byCall) faults.deathAtCall = 1 + static_cast<int>(rng() % 80);
    media_testing::SetMediaFaults(faults);
    const int before = media_testing::MediaServerDeaths();
    const int delayUs = static_cast<int>(rng() % 20000);
    std::atomic<bool> finished{false};
    int deinit = kDead;  // what deinit gave when a call before it met the death
    std::thread worker([&] {
      DecodeSession s;
      if (s.Create()) {
        const int init = s.Init(320, 240);
        bool dead = init == kDead;
        if (init == 0 && s.Feed(units)) dead = s.SendEnd() == kDead;
        dead = dead || omx_interface_error(s.handle()) == kDead;
        const int rc = omx_interface_deinit(s.handle());
        if (dead) deinit = rc;
      }
      finished = true;
    });
    std::thread killer([&] {
      if (byCall) return;
      std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
      media_testing::KillMediaServer();
    });
    killer.join();
    WaitUntil([&] { return finished.load(); }, 10000, 5);
    if (finished) {
      worker.join();
      if (deinit != kDead) {
        ++mismatches;
        ADD_FAILURE() << "run " << run << ": deinit gave " << deinit << " after the death";
      }
    } else {
      ++hangs;
      worker.detach();  // stuck for good: counted, and the run goes on
      ADD_FAILURE() << "run " << run << " hung (" << (byCall ? "call " : "delay us ")
                    << (byCall ? faults.deathAtCall : delayUs) << ")";
    }
    deaths += media_testing::MediaServerDeaths() - before;
    media_testing::WaitForMediaServerReaped();
  }
  media_testing::ResetMediaFaults();
  printf("random deaths: %d runs, %d deaths, %d hangs, %d other results\n", runs, deaths, hangs,
         mismatches);
  EXPECT_EQ(0, hangs);
  EXPECT_EQ(0, mismatches);
}

}  // namespace
