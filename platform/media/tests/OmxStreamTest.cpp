// How the component treats the stream and the buffers around it: input cut
// anywhere, data at an offset, end of stream with and without pictures,
// flushing and restarting, faults that stop it, and clients that free a
// node from inside a callback.

#include <gtest/gtest.h>

#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include <binder/MemoryDealer.h>
#include <binder/ProcessState.h>
#include <media_testing/Clips.h>
#include <media_testing/MediaFaults.h>

#include "OmxTestClient.h"
#include "WaitUntil.h"
#include "gui/FrameHash.h"

using namespace android;
using namespace media_tests;

namespace {

// Feeds a running decoder node by hand and checks what comes back. It covers input split at
// arbitrary byte boundaries and offsets, end of stream with and without pictures, flushing and
// restarting, fault switches that stop or refuse calls, and freeing a node from inside a callback.
// RunningNode's SetUp walks one node through Idle to Executing, with shared-memory buffers on both
// ports. feed takes the oldest free input buffer, copies bytes into it and calls emptyBuffer. When
// no buffer is free, feed calls pump, which handles one observer message: it returns input to
// `freeIn`, hashes and records output in `outputs` (refilling unless `refill` is off or the buffer
// carries EOS), and stores every other message in `events`.
const int kWaitMs = 20000;

// One FILL_BUFFER_DONE; md5 stays empty for a zero-length buffer.
struct Out {
  OMX_U32 length;
  OMX_U32 flags;
  int64_t time;
  std::string md5;
};

// One node taken to Executing with 320x240 output in NV21 and every output
// buffer handed to the component.
class RunningNode : public ::testing::Test {
 protected:
  void SetUp() override {
    omx = StartOmxClient();
    ASSERT_TRUE(omx != nullptr);
    obs = new TestObserver();
    ASSERT_EQ(omx->allocateNode("OMX.vndr.video.decoder.avc", obs, &node), OK);
    // Idle is requested before any buffer is registered, because the component refuses useBuffer
    // before then.
    ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
    register_(0, &in, &inMem);
    register_(1, &out, &outMem);
    ASSERT_TRUE(obs->waitForCommand(OMX_CommandStateSet, OMX_StateIdle, kWaitMs));
    ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateExecuting), OK);
    ASSERT_TRUE(obs->waitForCommand(OMX_CommandStateSet, OMX_StateExecuting, kWaitMs));
    for (auto id : out) ASSERT_EQ(omx->fillBuffer(node, id), OK);
    // All input buffers start out with the client, so each can be fed once before any has to come
    // back.
    freeIn = in;
  }

  void TearDown() override {
    if (node) {
      // The status is not checked, because tests leave the node in different states and some never
      // reach a clean one.
      omx->freeNode(node);
    }
    media_testing::ResetMediaFaults();
  }

  // Keeps each IMemory alongside its id, so feed can write input and pump can read output by
  // index; outDef snapshots port 1 only at registration.
  void register_(OMX_U32 port, std::vector<IOMX::buffer_id>* ids, std::vector<sp<IMemory>>* mems) {
    OMX_PARAM_PORTDEFINITIONTYPE d;
    memset(&d, 0, sizeof(d));
    d.nSize = sizeof(d);
    d.nPortIndex = port;
    ASSERT_EQ(omx->getParameter(node, OMX_IndexParamPortDefinition, &d, sizeof(d)), OK);
    if (port == 1) outDef = d;
    sp<MemoryDealer> dealer = new MemoryDealer(d.nBufferCountActual * d.nBufferSize);
    dealers.push_back(dealer);
    for (OMX_U32 i = 0; i < d.nBufferCountActual; i++) {
      sp<IMemory> m = dealer->allocate(d.nBufferSize);
      IOMX::buffer_id id;
      ASSERT_EQ(omx->useBuffer(node, port, m, &id), OK);
      ids->push_back(id);
      mems->push_back(m);
    }
  }

  int indexOf(const std::vector<IOMX::buffer_id>& ids, IOMX::buffer_id id) {
    for (size_t i = 0; i < ids.size(); i++) {
      if (ids[i] == id) return (int)i;
    }
    return -1;
  }

  // Handles one message: frees input, records (and refills) output.
  bool pump(int timeoutMs = kWaitMs) {
    omx_message m;
    if (!obs->next(&m, timeoutMs)) return false;
    if (m.type == omx_message::EMPTY_BUFFER_DONE) {
      freeIn.push_back(m.u.buffer_data.buffer);
    } else if (m.type == omx_message::FILL_BUFFER_DONE) {
      const auto& d = m.u.extended_buffer_data;
      int i = indexOf(out, d.buffer);
      EXPECT_GE(i, 0);
      Out o{d.range_length, d.flags, d.timestamp, ""};
      // The layout comes from outDef, taken at SetUp, with the visible area set to the frame size;
      // ExtractI420 repacks the output into planar I420, so Md5Hex gives the same digest ffmpeg's
      // framemd5 does.
      if (d.range_length > 0 && i >= 0) {
        PictureLayout l;
        l.format = (int)outDef.format.video.eColorFormat;
        l.stride = outDef.format.video.nStride;
        l.sliceHeight = (int)outDef.format.video.nSliceHeight;
        l.right = (int)outDef.format.video.nFrameWidth;
        l.bottom = (int)outDef.format.video.nFrameHeight;
        std::vector<uint8_t> yuv;
        EXPECT_TRUE(ExtractI420(static_cast<uint8_t*>(outMem[(size_t)i]->pointer()), d.range_length, l, &yuv));
        o.md5 = Md5Hex(yuv);
      }
      outputs.push_back(o);
      // Refilling keeps the component supplied with output buffers; the EOS buffer is kept so
      // untilEos can stop on it.
      if (refill && !(d.flags & OMX_BUFFERFLAG_EOS)) {
        EXPECT_EQ(omx->fillBuffer(node, d.buffer), OK);
      }
    } else {
      events.push_back(m);
    }
    return true;
  }

  // Queues bytes at `offset` in the next free input buffer.
  status_t feed(const uint8_t* data, size_t size, OMX_U32 flags, int64_t time, size_t offset = 0) {
    while (freeIn.empty()) {
      if (!pump()) return TIMED_OUT;
    }
    IOMX::buffer_id id = freeIn.front();
    freeIn.erase(freeIn.begin());
    // With size 0 nothing is copied, so an empty EOS buffer may pass null data.
    if (size) memcpy(static_cast<uint8_t*>(inMem[(size_t)indexOf(in, id)]->pointer()) + offset, data, size);
    return omx->emptyBuffer(node, id, (OMX_U32)offset, (OMX_U32)size, flags, time);
  }

  // Stops as soon as the last recorded output carries EOS; false on time-out.
  bool untilEos() {
    for (;;) {
      if (!outputs.empty() && (outputs.back().flags & OMX_BUFFERFLAG_EOS)) return true;
      if (!pump()) return false;
    }
  }

  // Zero-length buffers (returned or EOS-only) carry no picture and are skipped.
  std::vector<std::string> md5s() {
    std::vector<std::string> r;
    for (auto& o : outputs) {
      if (o.length) r.push_back(o.md5);
    }
    return r;
  }

  std::string clip(int frames) {
    media_testing::ClipRecipe recipe;
    recipe.frames = frames;
    std::string error, path = media_testing::MakeClip(recipe, &error);
    EXPECT_FALSE(path.empty()) << error;
    return path;
  }

  void expectFrames(const std::string& path) {
    std::vector<std::string> ref = media_testing::FfmpegFrameMd5(path);
    if (media_testing::ComponentDecodesPixels()) {
      EXPECT_EQ(md5s(), ref);
    } else {
      EXPECT_EQ(md5s().size(), ref.size());
    }
  }

  sp<IOMX> omx;
  sp<TestObserver> obs;
  IOMX::node_id node = nullptr;
  std::vector<sp<MemoryDealer>> dealers;
  std::vector<IOMX::buffer_id> in, out, freeIn;
  std::vector<sp<IMemory>> inMem, outMem;
  OMX_PARAM_PORTDEFINITIONTYPE outDef;
  std::vector<Out> outputs;
  std::vector<omx_message> events;
  // Turned off while flushing or stopping, so returned buffers stay with the client and can be
  // counted.
  bool refill = true;
};

TEST_F(RunningNode, InputCutAnywhereAndAtOffsetsDecodesTheSame) {
  std::string path = clip(8);
  std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(path);
  std::vector<uint8_t> stream;
  for (auto& u : units) stream.insert(stream.end(), u.begin(), u.end());
  // Chunks of 1000 bytes ignore access-unit borders; each sits 64 bytes in.
  for (size_t pos = 0; pos < stream.size(); pos += 1000) {
    size_t n = std::min<size_t>(1000, stream.size() - pos);
    ASSERT_EQ(feed(stream.data() + pos, n, 0, (int64_t)pos, 64), OK);
  }
  // The end arrives in its own empty buffer, separate from the last data.
  ASSERT_EQ(feed(nullptr, 0, OMX_BUFFERFLAG_EOS, 0), OK);
  ASSERT_TRUE(untilEos());
  expectFrames(path);
  EXPECT_TRUE(outputs.back().length > 0) << "the end travels on the last picture";
  EXPECT_TRUE(outputs.front().flags & OMX_BUFFERFLAG_SYNCFRAME);
  // Each picture has the time of the chunk its access unit began in, also
  // where a unit spans more chunks than libavcodec's parser keeps times of.
  if (media_testing::ComponentDecodesPixels()) {
    std::vector<int64_t> expected, got;
    size_t start = 0;
    for (auto& u : units) {
      // An access unit starting at byte 2345 began in the chunk fed at 2000, so its picture must
      // carry 2000.
      expected.push_back((int64_t)(start / 1000 * 1000));
      start += u.size();
    }
    for (auto& o : outputs) {
      if (o.length) got.push_back(o.time);
    }
    EXPECT_EQ(expected, got);
  }
}

TEST_F(RunningNode, EndOfStreamWithoutPicturesComesInAnEmptyBuffer) {
  ASSERT_EQ(feed(nullptr, 0, OMX_BUFFERFLAG_EOS, 777), OK);
  ASSERT_TRUE(untilEos());
  // No pictures were decoded, so the only output is a zero-length buffer carrying EOS and the time
  // of the EOS input.
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0].length, 0u);
  EXPECT_EQ(outputs[0].time, 777);
  // Data after the end is given back and produces nothing.
  const uint8_t junk[] = {0, 0, 1, 0x65, 0x88};
  ASSERT_EQ(feed(junk, sizeof(junk), 0, 1), OK);
  while (freeIn.size() < in.size()) ASSERT_TRUE(pump());
  EXPECT_EQ(outputs.size(), 1u);
}

TEST_F(RunningNode, IdleAndFlushGiveEveryBufferBackAndDecodingStartsAfresh) {
  std::string path = clip(5);
  std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(path);
  ASSERT_EQ(feed(units[0].data(), units[0].size(), 0, 0), OK);
  ASSERT_EQ(feed(units[1].data(), units[1].size(), 0, 1), OK);
  // With refill off, the flushed output buffers stay with the client and can be counted.
  refill = false;
  // OMX_ALL flushes both ports, so two OMX_CommandFlush completions are awaited, one per port.
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandFlush, OMX_ALL), OK);
  size_t returned = 0;
  int flushed = 0;
  while (flushed < 2) {
    ASSERT_TRUE(pump());
    // events is cleared each round, so every completion is counted once.
    for (auto& e : events) {
      if (e.u.event_data.event == OMX_EventCmdComplete && e.u.event_data.data1 == OMX_CommandFlush) flushed++;
    }
    events.clear();
  }
  // Flushed buffers come back with zero length; all of port 1's buffers must be among them.
  for (auto& o : outputs) returned += o.length == 0 ? 1 : 0;
  EXPECT_EQ(freeIn.size(), in.size()) << "flush keeps no input";
  EXPECT_EQ(returned, out.size()) << "flush keeps no output";

  outputs.clear();
  refill = true;
  // Every output buffer is handed back before feeding again; the restarted decode must match the
  // reference from its first unit.
  for (auto id : out) ASSERT_EQ(omx->fillBuffer(node, id), OK);
  for (size_t i = 0; i < units.size(); i++) ASSERT_EQ(feed(units[i].data(), units[i].size(), 0, (int64_t)i), OK);
  ASSERT_EQ(feed(nullptr, 0, OMX_BUFFERFLAG_EOS, 99), OK);
  ASSERT_TRUE(untilEos());
  expectFrames(path);

  refill = false;
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
  ASSERT_TRUE(obs->waitForCommand(OMX_CommandStateSet, OMX_StateIdle, kWaitMs));
}

TEST_F(RunningNode, ErrorEventFaultStopsTheOutput) {
  media_testing::MediaFaults f;
  f.errorEventAfterFrames = 1;
  f.errorData1 = 0x80001020;
  f.errorData2 = 7;
  media_testing::SetMediaFaults(f);
  std::string path = clip(8);
  std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(path);
  // As many units as there are input buffers: a stopped component keeps
  // what it holds until it is flushed or taken to Idle.
  for (size_t i = 0; i < in.size(); i++) ASSERT_EQ(feed(units[i].data(), units[i].size(), 0, (int64_t)i), OK);
  // Drains messages until none arrives for 500 ms, because the stopped component sends nothing
  // more.
  while (pump(500)) {
  }
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].u.event_data.event, OMX_EventError);
  EXPECT_EQ(events[0].u.event_data.data1, 0x80001020u);
  EXPECT_EQ(events[0].u.event_data.data2, 7u);
  // The error follows the first picture, so exactly one picture is decoded.
  EXPECT_EQ(md5s().size(), 1u);
}

TEST_F(RunningNode, RefusedCallsAreCountedFromTheSwitch) {
  media_testing::MediaFaults f;
  // Counting starts when the switch is set, so SetUp's fillBuffer calls do not count: one
  // emptyBuffer is accepted, and no fillBuffer is.
  f.refuseEmptyBufferAfter = 1;
  f.refuseFillBufferAfter = 0;
  media_testing::SetMediaFaults(f);
  const uint8_t aud[] = {0, 0, 1, 9, 0xf0};
  EXPECT_EQ(feed(aud, sizeof(aud), 0, 0), OK);
  EXPECT_NE(feed(aud, sizeof(aud), 0, 0), OK);
  EXPECT_NE(omx->fillBuffer(node, out[0]), OK);
}

// An observer that frees its node from inside a delivery, as a client
// tearing down on an error would.
class FreeingObserver : public BnOMXObserver {
 public:
  void onMessage(const omx_message& msg) override {
    std::lock_guard<std::mutex> lock(mLock);
    mCount++;
    if (mOmx != nullptr) {
      mResult = mOmx->freeNode(msg.node);
      mOmx.clear();
    }
  }
  sp<IOMX> mOmx;
  std::mutex mLock;
  int mCount = 0;
  status_t mResult = -1;
};

TEST(OmxNodeLifetimeTest, FreeNodeFromInsideACallbackEndsDeliveries) {
  // The thread pool lets binder deliver observer callbacks on its own threads.
  ProcessState::self()->startThreadPool();
  sp<IOMX> omx = GetOmx();
  sp<FreeingObserver> obs = new FreeingObserver();
  obs->mOmx = omx;
  IOMX::node_id node;
  int before = media_testing::LiveNodeCount();
  ASSERT_EQ(omx->allocateNode("OMX.vndr.video.decoder.avc", obs, &node), OK);
  // Disabling both ports of a Loaded component queues two completions at once.
  ASSERT_EQ(omx->sendCommand(node, OMX_CommandPortDisable, OMX_ALL), OK);
  // The wait's result is not used; the next line makes the check.
  WaitUntil([&] { return media_testing::LiveNodeCount() == before; }, 2000);
  EXPECT_EQ(media_testing::LiveNodeCount(), before);
  // Gives any late delivery 100 ms to show up in mCount.
  usleep(100000);
  std::lock_guard<std::mutex> lock(obs->mLock);
  EXPECT_EQ(obs->mResult, OK);
  EXPECT_EQ(obs->mCount, 1) << "no delivery after freeNode (freeNode gave " << obs->mResult << ")";
  // The freed node id is no longer known to the service.
  EXPECT_NE(omx->sendCommand(node, OMX_CommandStateSet, OMX_StateIdle), OK);
}

}  // namespace
