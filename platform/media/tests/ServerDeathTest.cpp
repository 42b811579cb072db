// The media server dying, as the decoders will meet it: its binders answer
// DEAD_OBJECT, nothing more reaches an observer, death recipients are told
// once, and the next lookup finds a fresh server that works.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <media/IMediaPlayerService.h>
#include <media_testing/MediaFaults.h>
#include <media_testing/TestWindow.h>

#include "OmxTestClient.h"
#include "WaitUntil.h"

using namespace android;
using namespace media_tests;

namespace {

// Checks how IOMX clients see a media server that is killed or made to die mid-call. Each test
// starts from the handle SetUp gets from StartOmxClient and triggers a death through the
// media_testing helpers. It then checks that calls on the old binder return DEAD_OBJECT, that
// observers and death recipients get no more than a single notice, and that GetOmx hands back a
// fresh server that works. TearDown clears any armed faults and waits for the server to be reaped,
// so each test starts with one live server and no faults.
const char kComponent[] = "OMX.vndr.video.decoder.avc";
// How long a test waits before it takes "nothing arrived" as the answer; a wait of this length
// that returns false counts as silence.
const int kQuietMs = 200;

// Counts its death notices and keeps the raw pointer of the last dead binder. Both are atomics
// because binderDied runs on a binder thread while the test thread reads them.
class CountingRecipient : public IBinder::DeathRecipient {
 public:
  void binderDied(const wp<IBinder>& who) override {
    last = who.unsafe_get();
    told++;
  }
  // True once at least n notices have arrived, false if WaitUntil gives up first.
  bool waitTold(int n) {
    return WaitUntil([&] { return told.load() >= n; }, 2000, 1);
  }
  std::atomic<int> told{0};
  std::atomic<IBinder*> last{nullptr};
};

class ServerDeathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    omx = StartOmxClient();
    ASSERT_TRUE(omx != nullptr);
    observer = new TestObserver();
  }
  // Runs even after a failed ASSERT, so a fault left armed or a server still dying cannot carry
  // into the next test.
  void TearDown() override {
    media_testing::ResetMediaFaults();
    media_testing::WaitForMediaServerReaped();
  }

  sp<IOMX> omx;
  sp<TestObserver> observer;
};

TEST_F(ServerDeathTest, DeadServerAnswersDeadObjectAndTellsEachRecipientOnce) {
  IOMX::node_id node = nullptr;
  ASSERT_EQ(OK, omx->allocateNode(kComponent, observer, &node));
  sp<IBinder> binder = IInterface::asBinder(omx);
  sp<CountingRecipient> linked = new CountingRecipient();
  sp<CountingRecipient> unlinked = new CountingRecipient();
  ASSERT_EQ(OK, binder->linkToDeath(linked));
  ASSERT_EQ(OK, binder->linkToDeath(unlinked));
  // Linked and then unlinked before the death, so it must never be told; this checks that
  // unlinkToDeath really detaches it.
  EXPECT_EQ(OK, binder->unlinkToDeath(unlinked));
  // Read before the kill so the check afterwards can demand exactly one more death.
  const int deaths = media_testing::MediaServerDeaths();

  media_testing::KillMediaServer();

  // Checked as soon as the kill returns, so KillMediaServer must have completed the death by then.
  EXPECT_EQ(deaths + 1, media_testing::MediaServerDeaths());
  OMX_PARAM_PORTDEFINITIONTYPE def;
  memset(&def, 0, sizeof(def));
  def.nSize = sizeof(def);
  EXPECT_EQ(DEAD_OBJECT, omx->getParameter(node, OMX_IndexParamPortDefinition, &def, sizeof(def)));
  EXPECT_EQ(DEAD_OBJECT, omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle));
  EXPECT_EQ(DEAD_OBJECT, omx->freeNode(node));
  List<IOMX::ComponentInfo> list;
  EXPECT_EQ(DEAD_OBJECT, omx->listNodes(&list));
  // Once dead, the binder also refuses new links and unlinks with DEAD_OBJECT, so recipients can
  // only be added while it lives.
  EXPECT_FALSE(binder->isBinderAlive());
  EXPECT_EQ(DEAD_OBJECT, binder->linkToDeath(new CountingRecipient()));
  EXPECT_EQ(DEAD_OBJECT, binder->unlinkToDeath(linked));

  // Notices arrive asynchronously, so wait for one; the pointer it records must be this binder,
  // not the replacement server's.
  ASSERT_TRUE(linked->waitTold(1));
  EXPECT_EQ(binder.get(), linked->last.load());
  // A second death (of the fresh server) is not this binder's.
  media_testing::KillMediaServer();
  // Gives any stray notice from the second kill time to arrive before the counts are read.
  std::this_thread::sleep_for(std::chrono::milliseconds(kQuietMs));
  EXPECT_EQ(1, linked->told.load());
  EXPECT_EQ(0, unlinked->told.load());
  EXPECT_EQ(0u, observer->pending());

  // The lookup finds a fresh server, which works.
  sp<IOMX> fresh = GetOmx();
  ASSERT_TRUE(fresh != nullptr);
  // A different proxy object, so GetOmx did a fresh lookup rather than return the dead handle.
  EXPECT_NE(omx.get(), fresh.get());
  EXPECT_TRUE(IInterface::asBinder(fresh)->isBinderAlive());
  IOMX::node_id freshNode = nullptr;
  ASSERT_EQ(OK, fresh->allocateNode(kComponent, observer, &freshNode));
  // Only freshNode is live; the node allocated on the dead server went with it.
  EXPECT_EQ(1, media_testing::LiveNodeCount());
  EXPECT_EQ(OK, fresh->freeNode(freshNode));
}

// A command the server took just before it died never completes, and the
// component's other messages stop with it.
TEST_F(ServerDeathTest, CommandTakenBeforeDeathNeverCompletes) {
  IOMX::node_id node = nullptr;
  ASSERT_EQ(OK, omx->allocateNode(kComponent, observer, &node));
  ASSERT_EQ(OK, omx->sendCommand(node, OMX_CommandFlush, 1));
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandFlush, 1, 5000));  // the live answer

  media_testing::MediaFaults faults;
  // Arms a one-shot death at the next flush the server takes. The unarmed flush before it
  // completed, which shows the path works while the server lives.
  faults.deathAtCommand = OMX_CommandFlush;
  media_testing::SetMediaFaults(faults);
  // The call itself still returns OK: the server took the command and died before answering
  // through the observer.
  EXPECT_EQ(OK, omx->sendCommand(node, OMX_CommandFlush, 1));
  EXPECT_FALSE(observer->waitForCommand(OMX_CommandFlush, 1, kQuietMs));
  // The next command on the same handle finds the binder dead.
  EXPECT_EQ(DEAD_OBJECT, omx->sendCommand(node, OMX_CommandFlush, 1));
  EXPECT_EQ(0, media_testing::InjectOmxEvent(OMX_EventError, 1, 2));  // no node on the new server
  EXPECT_EQ(0u, observer->pending());
}

TEST_F(ServerDeathTest, OneShotMomentsFireOnceAndSpareTheRestartedServer) {
  media_testing::MediaFaults faults;
  // With death at allocation the call fails and node stays nullptr, so a caller must not use the
  // out value after a failure.
  faults.deathAtAllocateNode = true;
  media_testing::SetMediaFaults(faults);
  IOMX::node_id node = nullptr;
  EXPECT_EQ(DEAD_OBJECT, omx->allocateNode(kComponent, observer, &node));
  EXPECT_EQ(nullptr, node);
  // The fault was one-shot: the restarted server allocates normally.
  sp<IOMX> fresh = GetOmx();
  ASSERT_EQ(OK, fresh->allocateNode(kComponent, observer, &node));
  EXPECT_EQ(OK, fresh->freeNode(node));

  // The third call from now finds the server dead.
  faults = media_testing::MediaFaults();
  faults.deathAtCall = 3;
  media_testing::SetMediaFaults(faults);
  List<IOMX::ComponentInfo> list;
  EXPECT_EQ(OK, fresh->listNodes(&list));
  EXPECT_EQ(OK, fresh->listNodes(&list));
  // The third listNodes since arming is the one that meets the death.
  EXPECT_EQ(DEAD_OBJECT, fresh->listNodes(&list));
  // The count was used up on the dead server, so the server found by the next lookup answers
  // normally.
  EXPECT_EQ(OK, GetOmx()->listNodes(&list));
}

TEST_F(ServerDeathTest, RendererDiesWithItsServerAndShowsNothingMore) {
  media_testing::WindowOptions options;
  sp<ANativeWindow> window = media_testing::CreateTestWindow(options);
  sp<IOMXRenderer> renderer = omx->createRenderer(window, kComponent, OMX_COLOR_FormatYUV420SemiPlanar,
                                                  320, 240, 320, 240, 0);
  ASSERT_TRUE(renderer != nullptr);
  sp<CountingRecipient> recipient = new CountingRecipient();
  // The renderer's binder lives in the media server, so it dies along with the server.
  ASSERT_EQ(OK, IInterface::asBinder(renderer)->linkToDeath(recipient));

  media_testing::KillMediaServer();

  ASSERT_TRUE(recipient->waitTold(1));
  EXPECT_FALSE(IInterface::asBinder(renderer)->isBinderAlive());
  // render returns nothing to check; the test looks only at whether a frame reached the window.
  renderer->render(reinterpret_cast<IOMX::buffer_id>(1));
  EXPECT_TRUE(media_testing::ShownFrames(window.get()).empty());
  // Creating a renderer through the dead handle gives nullptr rather than a dead proxy.
  EXPECT_TRUE(omx->createRenderer(window, kComponent, OMX_COLOR_FormatYUV420SemiPlanar, 320, 240,
                                  320, 240, 0) == nullptr);
}

}  // namespace
