// The component's state rules and port bookkeeping: what a decoder relies
// on when it walks the component up to Executing and back.

#include <gtest/gtest.h>

#include <string.h>

#include <binder/IServiceManager.h>
#include <binder/MemoryDealer.h>
#include <binder/ProcessState.h>
#include <media_testing/MediaFaults.h>

#include "OmxTestClient.h"

using namespace android;
using namespace media_tests;

namespace {

// Drives a single "OMX.vndr.video.decoder.avc" node by hand through IOMX, with no decoding client
// in between, to check the component's rules. These cover the state transitions, which depend on
// port population, the calls refused in the wrong state or with bad arguments, and the port
// definitions and format list. They also cover port disable and enable, and the reach of the fault
// switches. The fixture allocates a Loaded node in SetUp and frees it in TearDown before resetting
// faults. populate registers one port's buffers from a MemoryDealer kept in `dealers`, so the
// memory outlives the registration. Messages arrive through TestObserver: quiet() shows that
// nothing came, and waitForCommand waits for a command completion.
const int kWaitMs = 10000;
// A short window, not a time-out: if no message arrives within it, the component is taken not to
// have acted.
const int kQuietMs = 200;

// Zeroes the whole structure before setting nSize, so the component sees a size equal to the type
// and no stale fields; a shorter nSize is refused (see the 8-byte getParameter below).
template <typename T>
void InitParam(T* p, OMX_U32 port) {
  memset(p, 0, sizeof(*p));
  p->nSize = sizeof(*p);
  p->nVersion.s.nVersionMajor = 1;
  p->nPortIndex = port;
}

bool IsEvent(const omx_message& m, OMX_EVENTTYPE e) {
  return m.type == omx_message::EVENT && m.u.event_data.event == e;
}

class OmxStateTest : public ::testing::Test {
 protected:
  // Every test starts with one node in Loaded, holding no buffers.
  void SetUp() override {
    omx = StartOmxClient();
    ASSERT_TRUE(omx != nullptr);
    observer = new TestObserver();
    ASSERT_EQ(omx->allocateNode("OMX.vndr.video.decoder.avc", observer, &node), OK);
  }
  void TearDown() override {
    // node stays null if allocation in SetUp failed, and then there is nothing to free.
    if (node) {
      EXPECT_EQ(omx->freeNode(node), OK);
    }
    media_testing::ResetMediaFaults();
  }

  // On failure the EXPECT records it, and the caller still gets the structure with only its header
  // filled in.
  OMX_PARAM_PORTDEFINITIONTYPE def(OMX_U32 port) {
    OMX_PARAM_PORTDEFINITIONTYPE d;
    InitParam(&d, port);
    EXPECT_EQ(omx->getParameter(node, OMX_IndexParamPortDefinition, &d, sizeof(d)), OK);
    return d;
  }

  // Registers every buffer of `port` (shared memory the component uses).
  void populate(OMX_U32 port, std::vector<IOMX::buffer_id>* ids) {
    OMX_PARAM_PORTDEFINITIONTYPE d = def(port);
    sp<MemoryDealer> dealer = new MemoryDealer(d.nBufferCountActual * d.nBufferSize);
    dealers.push_back(dealer);
    for (OMX_U32 i = 0; i < d.nBufferCountActual; i++) {
      IOMX::buffer_id id;
      ASSERT_EQ(omx->useBuffer(node, port, dealer->allocate(d.nBufferSize), &id), OK);
      ids->push_back(id);
    }
  }

  // A message that does arrive is consumed and lost; callers use this only where any message at
  // all is already a failure.
  bool quiet() {
    omx_message m;
    return !observer->next(&m, kQuietMs);
  }

  OMX_STATETYPE state() {
    OMX_STATETYPE s;
    EXPECT_EQ(omx->getState(node, &s), OK);
    return s;
  }

  sp<IOMX> omx;
  sp<TestObserver> observer;
  IOMX::node_id node = nullptr;
  std::vector<sp<MemoryDealer>> dealers;
};

TEST_F(OmxStateTest, IdleOnlyOncePopulatedAndLoadedOnlyOnceEmptied) {
  std::vector<IOMX::buffer_id> in, out;
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
  populate(0, &in);
  // Only the input port is populated, so the Idle transition must stay pending and the state must
  // remain Loaded.
  EXPECT_TRUE(quiet()) << "Idle completed with the output port empty";
  EXPECT_EQ(state(), OMX_StateLoaded);
  populate(1, &out);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandStateSet, OMX_StateIdle, kWaitMs));
  EXPECT_EQ(state(), OMX_StateIdle);

  // Going back to Loaded is likewise held until both ports are empty; freeing only the input side
  // must not complete it.
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateLoaded), OK);
  for (auto id : in) ASSERT_EQ(omx->freeBuffer(node, 0, id), OK);
  EXPECT_TRUE(quiet()) << "Loaded completed with output buffers left";
  for (auto id : out) ASSERT_EQ(omx->freeBuffer(node, 1, id), OK);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandStateSet, OMX_StateLoaded, kWaitMs));
  EXPECT_EQ(state(), OMX_StateLoaded);
}

TEST_F(OmxStateTest, WrongTransitionsAndCallsAreRefused) {
  // Loaded -> Executing skips Idle.
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateExecuting), OK);
  omx_message m;
  ASSERT_TRUE(observer->next(&m, kWaitMs));
  ASSERT_TRUE(IsEvent(m, OMX_EventError));
  EXPECT_EQ(m.u.event_data.data1, (OMX_U32)OMX_ErrorIncorrectStateTransition);
  // Buffers before Idle was asked for, and data while Loaded.
  sp<MemoryDealer> dealer = new MemoryDealer(1 << 20);
  IOMX::buffer_id id;
  // Idle has not yet been requested here, so buffer registration is refused.
  EXPECT_NE(omx->useBuffer(node, 0, dealer->allocate(def(0).nBufferSize), &id), OK);
  // A buffer smaller than the port's size.
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
  // 16 bytes is smaller than the port's nBufferSize, so the buffer is refused even though Idle was
  // requested.
  EXPECT_NE(omx->useBuffer(node, 0, dealer->allocate(16), &id), OK);
  EXPECT_EQ(omx->useBuffer(node, 0, dealer->allocate(def(0).nBufferSize), &id), OK);
  // The Idle transition is still pending, because the output port is unpopulated, so the node is
  // still Loaded and rejects data.
  EXPECT_NE(omx->emptyBuffer(node, id, 0, 4, 0, 0), OK) << "data accepted before Idle";
  // Missing out-values, unknown node, port and buffer.
  EXPECT_NE(omx->allocateNode("OMX.vndr.video.decoder.avc", observer, nullptr), OK);
  EXPECT_NE(omx->useBuffer(node, 0, dealer->allocate(def(0).nBufferSize), nullptr), OK);
  EXPECT_NE(omx->getState(node, nullptr), OK);
  // 0x7777 is used as a node id that was never allocated.
  EXPECT_NE(omx->sendCommand((IOMX::node_id)0x7777, OMX_CommandStateSet, OMX_StateIdle), OK);
  // Port 7 does not exist; the component has ports 0 and 1.
  EXPECT_NE(omx->sendCommand(node, OMX_CommandPortDisable, 7), OK);
  // The address of the local `dealer` pointer was never registered, so it is not a known buffer
  // id.
  EXPECT_NE(omx->fillBuffer(node, (IOMX::buffer_id)&dealer), OK);
  EXPECT_EQ(omx->freeBuffer(node, 0, id), OK);
  // Plain buffers on an output port switched to graphic buffers.
  ASSERT_EQ(omx->enableGraphicBuffers(node, 1, OMX_TRUE), OK);
  // Once port 1 is switched to graphic buffers, plain shared-memory buffers are refused there.
  EXPECT_NE(omx->useBuffer(node, 1, dealer->allocate(def(1).nBufferSize), &id), OK);
}

TEST_F(OmxStateTest, PortsDescribeThemselvesAndOfferTheVendorFormat) {
  OMX_PARAM_PORTDEFINITIONTYPE in = def(0), out = def(1);
  EXPECT_EQ(in.eDir, OMX_DirInput);
  EXPECT_EQ(in.format.video.eCompressionFormat, OMX_VIDEO_CodingAVC);
  EXPECT_EQ(out.eDir, OMX_DirOutput);
  // These are the component's defaults when no count fault is set.
  EXPECT_EQ(out.nBufferCountActual, 6u);
  EXPECT_EQ(out.nBufferCountMin, 6u);

  out.format.video.nFrameWidth = 1366;
  out.format.video.nFrameHeight = 766;
  out.format.video.eColorFormat = OMX_COLOR_FormatYUV420SemiPlanar;
  ASSERT_EQ(omx->setParameter(node, OMX_IndexParamPortDefinition, &out, sizeof(out)), OK);
  out = def(1);
  // Setting 1366x766 leads the component to round the stride up to 1376 and the slice height to
  // 768, so the buffer size becomes 1376 * 768 * 3 / 2 = 1585152.
  EXPECT_EQ(out.format.video.nStride, 1376);
  EXPECT_EQ(out.format.video.nSliceHeight, 768u);
  EXPECT_EQ(out.nBufferSize, 1376u * 768u * 3 / 2);

  // The format list starts with the current colour and includes the vendor
  // semi-planar one; it ends with an error.
  std::vector<int> colors;
  // Indexes through the list until the component answers with an error; the ASSERT stops a list
  // that never ends after ten entries.
  for (OMX_U32 i = 0;; i++) {
    OMX_VIDEO_PARAM_PORTFORMATTYPE f;
    InitParam(&f, 1);
    f.nIndex = i;
    if (omx->getParameter(node, OMX_IndexParamVideoPortFormat, &f, sizeof(f)) != OK) break;
    EXPECT_EQ(f.eCompressionFormat, OMX_VIDEO_CodingUnused);
    colors.push_back((int)f.eColorFormat);
    ASSERT_LT(i, 10u);
  }
  // Three formats: the first is the current one, set to semi-planar above.
  ASSERT_EQ(colors.size(), 3u);
  EXPECT_EQ(colors[0], OMX_COLOR_FormatYUV420SemiPlanar);
  EXPECT_NE(std::find(colors.begin(), colors.end(), 0x7FA30C00), colors.end());

  // Colours the component cannot write and sizes below the minimum count.
  out.format.video.eColorFormat = OMX_COLOR_Format16bitRGB565;
  // RGB565 is not a colour the component writes, so it is refused.
  EXPECT_NE(omx->setParameter(node, OMX_IndexParamPortDefinition, &out, sizeof(out)), OK);
  out = def(1);
  out.nBufferCountActual = 2;
  // 2 is below nBufferCountMin (6), so the change is refused.
  EXPECT_NE(omx->setParameter(node, OMX_IndexParamPortDefinition, &out, sizeof(out)), OK);
  // A structure shorter than its type.
  EXPECT_NE(omx->getParameter(node, OMX_IndexParamPortDefinition, &out, 8), OK);

  OMX_CONFIG_RECTTYPE crop;
  InitParam(&crop, 1);
  // The crop reports the visible 1366x766 that was configured, not the rounded 1376x768.
  ASSERT_EQ(omx->getConfig(node, OMX_IndexConfigCommonOutputCrop, &crop, sizeof(crop)), OK);
  EXPECT_EQ(crop.nWidth, 1366u);
  EXPECT_EQ(crop.nHeight, 766u);
}

TEST_F(OmxStateTest, DisabledPortReturnsBuffersAndCompletesWhenEmptied) {
  std::vector<IOMX::buffer_id> in, out;
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
  populate(0, &in);
  populate(1, &out);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandStateSet, OMX_StateIdle, kWaitMs));
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateExecuting), OK);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandStateSet, OMX_StateExecuting, kWaitMs));
  // Hands every output buffer to the component, so disabling port 1 has buffers it must give back.
  for (auto id : out) ASSERT_EQ(omx->fillBuffer(node, id), OK);

  ASSERT_EQ(omx->sendCommand(node, OMX_CommandPortDisable, 1), OK);
  omx_message m;
  // Disabling returns each buffer the component held as its own FILL_BUFFER_DONE with zero length.
  for (size_t i = 0; i < out.size(); i++) {
    ASSERT_TRUE(observer->next(&m, kWaitMs));
    ASSERT_EQ(m.type, omx_message::FILL_BUFFER_DONE);
    EXPECT_EQ(m.u.extended_buffer_data.range_length, 0u);
  }
  // Port definitions may change only now, while the port is disabled.
  OMX_PARAM_PORTDEFINITIONTYPE d = def(1);
  d.nBufferCountActual = 8;
  // The disable has not completed yet, because the client still holds registered buffers, so the
  // definition is still locked.
  EXPECT_NE(omx->setParameter(node, OMX_IndexParamPortDefinition, &d, sizeof(d)), OK)
      << "changed while buffers are registered";
  for (auto id : out) ASSERT_EQ(omx->freeBuffer(node, 1, id), OK);
  // Completion of the disable waits until the last output buffer is freed; only after that does
  // the new count of 8 apply.
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandPortDisable, 1, kWaitMs));
  ASSERT_EQ(omx->setParameter(node, OMX_IndexParamPortDefinition, &d, sizeof(d)), OK);

  ASSERT_EQ(omx->sendCommand(node, OMX_CommandPortEnable, 1), OK);
  out.clear();
  populate(1, &out);
  // populate reads the definition afresh, so it registers the new count of 8.
  EXPECT_EQ(out.size(), 8u);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandPortEnable, 1, kWaitMs));

  // Freeing a buffer of an enabled port of a running component unpopulates it.
  ASSERT_EQ(omx->freeBuffer(node, 1, out.back()), OK);
  out.pop_back();
  ASSERT_TRUE(observer->next(&m, kWaitMs));
  ASSERT_TRUE(IsEvent(m, OMX_EventError));
  EXPECT_EQ(m.u.event_data.data1, (OMX_U32)OMX_ErrorPortUnpopulated);

  // The walk back goes Idle, then Loaded, and Loaded completes only after every remaining buffer
  // on both ports is freed.
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandStateSet, OMX_StateIdle, kWaitMs));
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateLoaded), OK);
  for (auto id : out) ASSERT_EQ(omx->freeBuffer(node, 1, id), OK);
  for (auto id : in) ASSERT_EQ(omx->freeBuffer(node, 0, id), OK);
  ASSERT_TRUE(observer->waitForCommand(OMX_CommandStateSet, OMX_StateLoaded, kWaitMs));
}

TEST_F(OmxStateTest, FaultSwitchesReachTheClient) {
  media_testing::MediaFaults f;
  f.noMediaPlayerService = true;
  media_testing::SetMediaFaults(f);
  // The service-manager lookup itself comes back empty.
  EXPECT_TRUE(defaultServiceManager()->getService(String16("media.player")) == nullptr);
  f = media_testing::MediaFaults();
  f.noOmx = true;
  media_testing::SetMediaFaults(f);
  EXPECT_TRUE(GetOmx() == nullptr);

  f = media_testing::MediaFaults();
  f.hideComponent = true;
  f.refuseCommand = OMX_CommandPortEnable;
  f.failGetPortDefinitionPort = 1;
  f.outputBufferCountActual = 10001;
  media_testing::SetMediaFaults(f);
  List<IOMX::ComponentInfo> list;
  ASSERT_EQ(omx->listNodes(&list), OK);
  // Only the one component is hidden; the others are still listed.
  EXPECT_GE(list.size(), 2u);
  for (auto& c : list) EXPECT_STRNE(c.mName.string(), "OMX.vndr.video.decoder.avc");
  EXPECT_NE(omx->sendCommand(node, OMX_CommandPortEnable, 1), OK);
  // Only OMX_CommandPortEnable matches refuseCommand; other commands pass.
  EXPECT_EQ(omx->sendCommand(node, OMX_CommandPortDisable, 1), OK);
  OMX_PARAM_PORTDEFINITIONTYPE d;
  InitParam(&d, 1);
  EXPECT_NE(omx->getParameter(node, OMX_IndexParamPortDefinition, &d, sizeof(d)), OK);

  media_testing::ResetMediaFaults();
  // ResetMediaFaults restores GetOmx at once, because the switches are read on each call.
  EXPECT_TRUE(GetOmx() != nullptr);
  IOMX::node_id second;
  ASSERT_EQ(omx->allocateNode("OMX.vndr.video.decoder.avc", observer, &second), OK);
  EXPECT_EQ(def(1).nBufferCountActual, 6u);
  EXPECT_EQ(omx->freeNode(second), OK);

  f = media_testing::MediaFaults();
  f.allocateNodeFails = true;
  media_testing::SetMediaFaults(f);
  EXPECT_NE(omx->allocateNode("OMX.vndr.video.decoder.avc", observer, &second), OK);

  media_testing::ResetMediaFaults();
  // The event goes to every live node, so the count sent must equal LiveNodeCount; 4 is the same
  // event type as the unknownEvent default.
  EXPECT_EQ(media_testing::InjectOmxEvent(4, 1, 0), media_testing::LiveNodeCount());
  omx_message m;
  // take waits for the matching message and skips past others that may be queued ahead of it.
  ASSERT_TRUE(observer->take([](const omx_message& x) { return IsEvent(x, (OMX_EVENTTYPE)4); }, &m,
                             kWaitMs));
}

}  // namespace
