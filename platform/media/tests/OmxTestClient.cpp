/*
 * Decodes one clip through one OMX decoder node for tests and reports what came out. Session::run
 * calls setUp, which allocates the node, configures the output port, registers buffers, moves the
 * node to Idle and then Executing, and hands every output buffer over. It then runs decode and, in
 * every case, tearDown. Component messages arrive on binder threads in TestObserver's locked
 * queue. The session takes them one at a time and passes each to handle, which updates buffer
 * ownership flags, stores command completions, records pictures and can request an output port
 * reconfiguration, which decode carries out between messages.
 */
#include "OmxTestClient.h"

#include <string.h>

#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <media/IMediaPlayerService.h>
#include <media_testing/Clips.h>
#include <media_testing/MediaFaults.h>
#include <media_testing/TestWindow.h>
#include <ui/GraphicBuffer.h>

#include "gui/FrameHash.h"

using namespace android;

namespace media_tests {

namespace {

// Longest wait, in milliseconds, for any single message before a step counts as stalled.
const int kWaitMs = 20000;
const char kComponent[] = "OMX.vndr.video.decoder.avc";

// Zeroes an OMX parameter struct and fills its size and major-version header, which getParameter,
// setParameter and getConfig receive with every struct.
template <typename T>
void InitParam(T* p) {
  memset(p, 0, sizeof(*p));
  p->nSize = sizeof(*p);
  p->nVersion.s.nVersionMajor = 1;
}

// One registered buffer. withComponent is true from emptyBuffer/fillBuffer until the matching done
// message. withWindow is true while the native window holds it. A buffer with neither flag is the
// session's to hand out.
struct Buf {
  IOMX::buffer_id id = nullptr;
  sp<IMemory> mem;
  void* data = nullptr;
  sp<GraphicBuffer> graphic;
  bool withComponent = false;
  bool withWindow = false;
};

// Holds one node's whole lifetime. It can only be used once, because run leaves the node freed and
// mNode null.
class Session {
 public:
  explicit Session(const DecodeOptions& o) : mOpt(o) {}

  // Short-circuiting means decode only runs after a successful setUp. tearDown runs either way and
  // frees whatever was allocated so far.
  DecodeResult run() {
    if (!setUp() || !decode()) tearDown();
    else tearDown();
    return mRes;
  }

 private:
  // Keeps only the first error text, so later failures during teardown don't hide the cause.
  // Returns false so callers can write `return fail(...)`.
  bool fail(const std::string& text) {
    if (mRes.error.empty()) mRes.error = text;
    mRes.ok = false;
    return false;
  }

  bool getDef(OMX_U32 port, OMX_PARAM_PORTDEFINITIONTYPE* def) {
    InitParam(def);
    def->nPortIndex = port;
    return mOmx->getParameter(mNode, OMX_IndexParamPortDefinition, def, sizeof(*def)) == OK;
  }

  // Falls back to the full frame of mOutDef when the component has no crop config. mOutDef must
  // already hold the current port definition.
  void readCrop() {
    InitParam(&mRes.crop);
    mRes.crop.nPortIndex = 1;
    if (mOmx->getConfig(mNode, OMX_IndexConfigCommonOutputCrop, &mRes.crop, sizeof(mRes.crop)) != OK) {
      mRes.crop.nLeft = mRes.crop.nTop = 0;
      mRes.crop.nWidth = mOutDef.format.video.nFrameWidth;
      mRes.crop.nHeight = mOutDef.format.video.nFrameHeight;
    }
  }

  // The binder thread pool must run before the observer can receive any message, so pumpUntil
  // would time out without it.
  bool setUp() {
    ProcessState::self()->startThreadPool();
    mOmx = GetOmx();
    if (mOmx == nullptr) return fail("no IOMX");
    mObserver = new TestObserver();
    if (mOmx->allocateNode(kComponent, mObserver, &mNode) != OK) return fail("allocateNode failed");
    if (!getDef(1, &mOutDef)) return fail("cannot read the output port");
    // The configured size applies before the stream is seen. The component may later report
    // different settings, which are handled by reconfigure.
    mOutDef.format.video.nFrameWidth = (OMX_U32)mOpt.configWidth;
    mOutDef.format.video.nFrameHeight = (OMX_U32)mOpt.configHeight;
    // A color of 0 keeps the port's own format.
    if (mOpt.color != 0) mOutDef.format.video.eColorFormat = mOpt.color;
    if (mOmx->setParameter(mNode, OMX_IndexParamPortDefinition, &mOutDef, sizeof(mOutDef)) != OK) {
      return fail("cannot configure the output port");
    }
    // Graphic buffers must be enabled on the output port before buffers are registered for the
    // Idle transition.
    if (mOpt.mode == OutputMode::kWindow &&
        mOmx->enableGraphicBuffers(mNode, 1, OMX_TRUE) != OK) {
      return fail("enableGraphicBuffers failed");
    }
    if (mOmx->sendCommand(mNode, OMX_CommandStateSet, OMX_StateIdle) != OK) return fail("Idle refused");
    // Buffers are registered after the Idle command but before waiting for its completion. The
    // Loaded-to-Idle transition only completes once every port has its buffers.
    if (!allocInput() || !allocOutput()) return false;
    if (!pumpUntil([&] { return takeCompletion(OMX_CommandStateSet, OMX_StateIdle); })) {
      return fail("no Idle");
    }
    mIdle = true;
    if (mOmx->sendCommand(mNode, OMX_CommandStateSet, OMX_StateExecuting) != OK) {
      return fail("Executing refused");
    }
    if (!pumpUntil([&] { return takeCompletion(OMX_CommandStateSet, OMX_StateExecuting); })) {
      return fail("no Executing");
    }
    mExecuting = true;
    // Output buffers go to the component once Executing is reached, so it has somewhere to write
    // the first pictures.
    return fillAll();
  }

  bool allocInput() {
    OMX_PARAM_PORTDEFINITIONTYPE def;
    if (!getDef(0, &def)) return fail("cannot read the input port");
    // Stored so decode can reject an access unit that would not fit.
    mInSize = def.nBufferSize;
    // The dealer is exactly count × size, with one range per buffer. With 4 buffers of 65536 bytes
    // it holds 262144 bytes and serves four allocations.
    mInDealer = new MemoryDealer(def.nBufferCountActual * def.nBufferSize, "test-in");
    for (OMX_U32 i = 0; i < def.nBufferCountActual; i++) {
      Buf b;
      b.mem = mInDealer->allocate(def.nBufferSize);
      if (b.mem == nullptr) return fail("no input memory");
      if (mOmx->useBuffer(mNode, 0, b.mem, &b.id) != OK) return fail("useBuffer (input) failed");
      mIn.push_back(b);
    }
    return true;
  }

  bool allocOutput() {
    // The port definition is re-read because setParameter, or a settings change before
    // reconfigure, can change the buffer count, size, stride or format.
    if (!getDef(1, &mOutDef)) return fail("cannot read the output port");
    readCrop();
    const OMX_U32 count = mOutDef.nBufferCountActual, size = mOutDef.nBufferSize;
    // Window mode returns here, before any dealer is made, because its buffers come from the
    // window.
    if (mOpt.mode == OutputMode::kWindow) return allocWindowOutput();
    mOutDealer = new MemoryDealer(count * size, "test-out");
    for (OMX_U32 i = 0; i < count; i++) {
      Buf b;
      status_t st;
      if (mOpt.mode == OutputMode::kAllocate) {
        st = mOmx->allocateBuffer(mNode, 1, size, &b.id, &b.data);
      } else {
        b.mem = mOutDealer->allocate(size);
        if (b.mem == nullptr) return fail("no output memory");
        b.data = b.mem->pointer();
        // kUseBuffer lets the component write straight into shared memory. The remaining mode,
        // kBackup, registers the same memory through allocateBufferWithBackup. kAllocate skips the
        // dealer memory and takes its data pointer from the component.
        st = mOpt.mode == OutputMode::kUseBuffer ? mOmx->useBuffer(mNode, 1, b.mem, &b.id)
                                                 : mOmx->allocateBufferWithBackup(mNode, 1, b.mem, &b.id);
      }
      if (st != OK) return fail("output buffer registration failed");
      mOut.push_back(b);
    }
    if (mOpt.mode == OutputMode::kRenderer) {
      // The renderer is sized to the crop that readCrop just read, not to the full frame.
      mRenderer = mOmx->createRendererFromJavaSurface(
          nullptr, media_testing::SurfaceToken(mOpt.window), kComponent,
          mOutDef.format.video.eColorFormat, mOutDef.format.video.nStride,
          mOutDef.format.video.nSliceHeight, mRes.crop.nWidth, mRes.crop.nHeight, 0);
      if (mRenderer == nullptr) return fail("no renderer");
    }
    return true;
  }

  // Takes every buffer from the window and registers each with the component. It then returns the
  // window's minimum undequeued count so the window keeps its required share.
  bool allocWindowOutput() {
    ANativeWindow* w = mOpt.window;
    const OMX_VIDEO_PORTDEFINITIONTYPE& v = mOutDef.format.video;
    int minUndequeued = 0;
    w->query(w, NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS, &minUndequeued);
    // The native rect uses right/bottom edges. A crop of left 0, width 320, top 0, height 240
    // becomes {0, 0, 320, 240}.
    android_native_rect_t crop = {(int32_t)mRes.crop.nLeft, (int32_t)mRes.crop.nTop,
                                  (int32_t)(mRes.crop.nLeft + mRes.crop.nWidth),
                                  (int32_t)(mRes.crop.nTop + mRes.crop.nHeight)};
    // The window's geometry uses the stride and slice height, so padded rows and columns match
    // what the component writes. The specific vendor color value is mapped to
    // HAL_PIXEL_FORMAT_YCrCb_420_SP; any other format is passed through as a number.
    if (native_window_set_buffers_geometry(w, v.nStride, (int)v.nSliceHeight,
                                           v.eColorFormat == (OMX_COLOR_FORMATTYPE)0x7FA30C00
                                               ? HAL_PIXEL_FORMAT_YCrCb_420_SP
                                               : (int)v.eColorFormat) != 0 ||
        native_window_set_crop(w, &crop) != 0 ||
        native_window_set_buffer_count(w, mOutDef.nBufferCountActual) != 0 ||
        native_window_set_buffers_size(w, (int)mOutDef.nBufferSize) != 0) {
      return fail("window set-up failed");
    }
    for (OMX_U32 i = 0; i < mOutDef.nBufferCountActual; i++) {
      ANativeWindowBuffer* anb = nullptr;
      if (w->dequeueBuffer(w, &anb) != 0) return fail("dequeueBuffer failed");
      Buf b;
      b.graphic = new GraphicBuffer(anb, false);
      if (mOmx->useGraphicBuffer(mNode, 1, b.graphic, &b.id) != OK) return fail("useGraphicBuffer failed");
      mOut.push_back(b);
    }
    // The last buffers are the ones returned. With 8 buffers and a minimum of 2, buffers 7 and 6
    // go back to the window and are flagged, so fillAll hands only 6 to the component.
    for (int i = 0; i < minUndequeued; i++) {
      Buf& b = mOut[mOut.size() - 1 - (size_t)i];
      if (w->cancelBuffer(w, b.graphic.get()) != 0) return fail("cancelBuffer failed");
      b.withWindow = true;
    }
    return true;
  }

  // In window mode, buffers the session still holds are cancelled back to the window before they
  // are freed. A freeBuffer failure is recorded but the loop still frees the rest. The result is
  // false if any error has been recorded, including earlier ones.
  bool freeOutput() {
    for (Buf& b : mOut) {
      if (mOpt.mode == OutputMode::kWindow && !b.withWindow) {
        mOpt.window->cancelBuffer(mOpt.window, b.graphic.get());
      }
      if (mOmx->freeBuffer(mNode, 1, b.id) != OK) fail("freeBuffer (output) failed");
    }
    mOut.clear();
    mRenderer.clear();
    return mRes.error.empty();
  }

  bool fill(Buf& b) {
    if (mOmx->fillBuffer(mNode, b.id) != OK) return fail("fillBuffer failed");
    b.withComponent = true;
    return true;
  }

  bool fillAll() {
    for (Buf& b : mOut) {
      // Buffers held by the component or queued in the window are skipped, so no buffer is
      // submitted twice.
      if (!b.withComponent && !b.withWindow && !fill(b)) return false;
    }
    return true;
  }

  Buf* find(std::vector<Buf>& list, IOMX::buffer_id id) {
    for (Buf& b : list) {
      if (b.id == id) return &b;
    }
    return nullptr;
  }

  // Removes just one matching completion, so two identical completions satisfy two separate waits.
  // Completions that arrived earlier than expected stay queued until asked for.
  bool takeCompletion(OMX_COMMANDTYPE cmd, OMX_U32 param) {
    for (auto it = mCompletions.begin(); it != mCompletions.end(); ++it) {
      if (it->first == cmd && it->second == param) {
        mCompletions.erase(it);
        return true;
      }
    }
    return false;
  }

  // Handles messages until `done` holds; false on an error or a time-out.
  bool pumpUntil(const std::function<bool()>& done) {
    while (!done()) {
      omx_message msg;
      if (!mObserver->next(&msg, kWaitMs)) return fail("no message within the time limit");
      if (!handle(msg)) return false;
    }
    return true;
  }

  // Every message that is not a buffer-done message is read as an event.
  bool handle(const omx_message& msg) {
    if (msg.type == omx_message::EMPTY_BUFFER_DONE) {
      Buf* b = find(mIn, msg.u.buffer_data.buffer);
      if (!b) return fail("empty-buffer-done for an unknown buffer");
      b->withComponent = false;
      return true;
    }
    if (msg.type == omx_message::FILL_BUFFER_DONE) return filled(msg);
    const auto& e = msg.u.event_data;
    if (e.event == OMX_EventCmdComplete) {
      mCompletions.push_back({(OMX_COMMANDTYPE)e.data1, e.data2});
    } else if (e.event == OMX_EventPortSettingsChanged) {
      // Only the output port (1) may change settings.
      if (e.data1 != 1) return fail("settings change on the input port");
      // A crop-only change just re-reads the crop. Any other index counts as a full settings
      // change and triggers a port reconfiguration after this message.
      if (e.data2 == OMX_IndexConfigCommonOutputCrop) {
        mRes.cropChanges++;
        readCrop();
      } else {
        mRes.portSettingsChanged++;
        mReconfigure = true;
      }
    } else if (e.event == OMX_EventError) {
      char text[64];
      snprintf(text, sizeof(text), "error event 0x%lx", (unsigned long)e.data1);
      return fail(text);
    }
    return true;
  }

  // Records an output picture and decides who gets the buffer next: the window, the component
  // again, or nobody while the port is being reconfigured or after end of stream.
  bool filled(const omx_message& msg) {
    const auto& d = msg.u.extended_buffer_data;
    Buf* b = find(mOut, d.buffer);
    if (!b) return fail("fill-buffer-done for an unknown buffer");
    b->withComponent = false;
    if (d.flags & OMX_BUFFERFLAG_EOS) mRes.sawEos = true;
    if (d.range_length > 0) {
      mRes.timestamps.push_back(d.timestamp);
      if (mOpt.onPicture) mOpt.onPicture(mRes.timestamps.size());
      if (mOpt.mode == OutputMode::kWindow) {
        ANativeWindow* w = mOpt.window;
        // OMX timestamps are microseconds and the window wants nanoseconds, so 40000 µs is queued
        // as 40000000 ns.
        native_window_set_buffers_timestamp(w, d.timestamp * 1000);
        if (w->queueBuffer(w, b->graphic.get()) != 0) return fail("queueBuffer failed");
        b->withWindow = true;
        // After end of stream nothing more is dequeued; the remaining buffers stay with the window
        // until teardown.
        if (mRes.sawEos) return true;
        ANativeWindowBuffer* anb = nullptr;
        if (w->dequeueBuffer(w, &anb) != 0) return fail("dequeueBuffer failed");
        // The window may hand back any of its buffers, not necessarily the one just queued, so the
        // match uses the native handle.
        for (Buf& o : mOut) {
          if (o.graphic->handle == anb->handle) {
            o.withWindow = false;
            // During a reconfiguration the dequeued buffer stays with the session so freeOutput
            // can release it.
            return mReconfigure ? true : fill(o);
          }
        }
        return fail("window gave back an unknown buffer");
      }
      if (mOpt.mode == OutputMode::kRenderer) {
        mRenderer->render(b->id);
      } else if (!mOpt.checksums) {
        // With checksums off, an empty string is pushed so md5 still has one entry per picture.
        mRes.md5.push_back(std::string());
      } else {
        PictureLayout l;
        l.format = (int)mOutDef.format.video.eColorFormat;
        l.stride = mOutDef.format.video.nStride;
        l.sliceHeight = (int)mOutDef.format.video.nSliceHeight;
        l.left = (int)mRes.crop.nLeft;
        l.top = (int)mRes.crop.nTop;
        l.right = (int)(mRes.crop.nLeft + mRes.crop.nWidth);
        l.bottom = (int)(mRes.crop.nTop + mRes.crop.nHeight);
        std::vector<uint8_t> yuv;
        // The picture starts at range_offset inside the buffer. ExtractI420 reads the crop
        // rectangle out of a picture laid out by the port's stride and slice height.
        const uint8_t* data = static_cast<const uint8_t*>(b->data) + d.range_offset;
        if (!ExtractI420(data, d.range_length, l, &yuv)) return fail("unreadable picture");
        mRes.md5.push_back(Md5Hex(yuv));
      }
    }
    // The buffer is given back to the component unless end of stream was seen, a reconfiguration
    // is pending, or the node is not executing.
    if (!mRes.sawEos && !mReconfigure && mExecuting) return fill(*b);
    return true;
  }

  // Disable the output port, wait until the component has returned every output buffer, free them,
  // and wait for the disable to complete. Then enable the port, register buffers for the new
  // settings, and wait for the enable to complete. The disable cannot complete while buffers are
  // registered, and the enable cannot complete until buffers are registered, which fixes this
  // order.
  bool reconfigure() {
    mReconfigure = true;
    if (mOmx->sendCommand(mNode, OMX_CommandPortDisable, 1) != OK) return fail("disable refused");
    if (!pumpUntil([&] {
          for (Buf& b : mOut) {
            if (b.withComponent) return false;
          }
          return true;
        })) {
      return false;
    }
    if (!freeOutput()) return false;
    if (!pumpUntil([&] { return takeCompletion(OMX_CommandPortDisable, 1); })) return false;
    if (mOmx->sendCommand(mNode, OMX_CommandPortEnable, 1) != OK) return fail("enable refused");
    if (!allocOutput()) return false;
    if (!pumpUntil([&] { return takeCompletion(OMX_CommandPortEnable, 1); })) return false;
    mReconfigure = false;
    return fillAll();
  }

  // Each pass gives every free input buffer the next access unit, stamped firstTimeUs + k ×
  // frameTimeUs (0, 40000, 80000 with the defaults). After the last unit a single empty EOS buffer
  // follows. The session then handles exactly one message, so input is refilled as soon as buffers
  // come back.
  bool decode() {
    std::vector<std::vector<uint8_t>> units = media_testing::ReadAccessUnits(mOpt.clip);
    if (units.empty()) return fail("clip has no access units: " + mOpt.clip);
    size_t next = 0;
    bool eosSent = false;
    int64_t time = mOpt.firstTimeUs;
    while (!mRes.sawEos) {
      for (Buf& b : mIn) {
        // Once EOS is sent, no input buffer is submitted again, even when it comes back.
        if (b.withComponent || eosSent) continue;
        status_t st;
        if (next < units.size()) {
          if (mOpt.onUnit) mOpt.onUnit(next);
          const std::vector<uint8_t>& u = units[next++];
          if (u.size() > mInSize) return fail("access unit larger than an input buffer");
          memcpy(b.mem->pointer(), u.data(), u.size());
          st = mOmx->emptyBuffer(mNode, b.id, 0, (OMX_U32)u.size(), 0, time);
          time += mOpt.frameTimeUs;
        } else {
          st = mOmx->emptyBuffer(mNode, b.id, 0, 0, OMX_BUFFERFLAG_EOS, time);
          eosSent = true;
        }
        if (st != OK) return fail("emptyBuffer failed");
        b.withComponent = true;
      }
      omx_message msg;
      if (!mObserver->next(&msg, kWaitMs)) return fail("decoding stalled");
      if (!handle(msg)) return false;
      // A settings change is carried out right after the message that requested it, before more
      // input is sent.
      if (mReconfigure && !reconfigure()) return false;
    }
    mRes.ok = mRes.error.empty();
    return mRes.ok;
  }

  // Works from any point setUp reached: nothing happens if no node was allocated. Otherwise the
  // node is taken back to Idle, then toward Loaded. The Loaded command goes out before the buffers
  // are freed, and the wait comes after, because that transition only completes once every buffer
  // is released.
  void tearDown() {
    if (mNode == nullptr) return;
    if (mExecuting && mOmx->sendCommand(mNode, OMX_CommandStateSet, OMX_StateIdle) == OK) {
      pumpUntil([&] { return takeCompletion(OMX_CommandStateSet, OMX_StateIdle); });
    }
    OMX_PARAM_PORTDEFINITIONTYPE def;
    // The final frame size comes from the port definition after decoding, so it reflects any
    // settings change.
    if (getDef(1, &def)) {
      mRes.finalWidth = (int)def.format.video.nFrameWidth;
      mRes.finalHeight = (int)def.format.video.nFrameHeight;
    }
    bool wasIdle = mIdle && mOmx->sendCommand(mNode, OMX_CommandStateSet, OMX_StateLoaded) == OK;
    freeOutput();
    for (Buf& b : mIn) mOmx->freeBuffer(mNode, 0, b.id);
    mIn.clear();
    if (wasIdle) pumpUntil([&] { return takeCompletion(OMX_CommandStateSet, OMX_StateLoaded); });
    mOmx->freeNode(mNode);
    mNode = nullptr;
  }

  DecodeOptions mOpt;
  DecodeResult mRes;
  sp<IOMX> mOmx;
  IOMX::node_id mNode = nullptr;
  sp<TestObserver> mObserver;
  sp<MemoryDealer> mInDealer, mOutDealer;
  sp<IOMXRenderer> mRenderer;
  std::vector<Buf> mIn, mOut;
  OMX_PARAM_PORTDEFINITIONTYPE mOutDef;
  OMX_U32 mInSize = 0;
  std::vector<std::pair<OMX_COMMANDTYPE, OMX_U32>> mCompletions;
  bool mReconfigure = false, mIdle = false, mExecuting = false;
};

}  // namespace

// Called on a binder thread. All waiters are woken so each can rescan the queue for its own match.
void TestObserver::onMessage(const omx_message& msg) {
  std::lock_guard<std::mutex> lock(mLock);
  mQueue.push_back(msg);
  mCond.notify_all();
}

// Scans the queue under the lock and removes the first match. Otherwise it waits for new messages
// until a fixed deadline, so spurious or unrelated wake-ups never extend the total wait beyond
// timeoutMs. Non-matching messages stay queued in order.
bool TestObserver::take(const std::function<bool(const omx_message&)>& pred, omx_message* out,
                        int timeoutMs) {
  std::unique_lock<std::mutex> lock(mLock);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    for (auto it = mQueue.begin(); it != mQueue.end(); ++it) {
      if (pred(*it)) {
        if (out) *out = *it;
        mQueue.erase(it);
        return true;
      }
    }
    if (mCond.wait_until(lock, deadline) == std::cv_status::timeout) return false;
  }
}

bool TestObserver::next(omx_message* out, int timeoutMs) {
  return take([](const omx_message&) { return true; }, out, timeoutMs);
}

bool TestObserver::waitForCommand(OMX_COMMANDTYPE cmd, OMX_U32 param, int timeoutMs) {
  return take(
      [&](const omx_message& m) {
        return m.type == omx_message::EVENT && m.u.event_data.event == OMX_EventCmdComplete &&
               m.u.event_data.data1 == (OMX_U32)cmd && m.u.event_data.data2 == param;
      },
      nullptr, timeoutMs);
}

size_t TestObserver::pending() {
  std::lock_guard<std::mutex> lock(mLock);
  return mQueue.size();
}

// Returns null when the media.player service does not exist.
sp<IOMX> GetOmx() {
  sp<IBinder> binder = defaultServiceManager()->getService(String16("media.player"));
  sp<IMediaPlayerService> service = interface_cast<IMediaPlayerService>(binder);
  return service == nullptr ? nullptr : service->getOMX();
}

// Fault switches are reset before anything reaches the component, so one test's faults don't leak
// into the next.
sp<IOMX> StartOmxClient() {
  media_testing::ResetMediaFaults();
  ProcessState::self()->startThreadPool();
  return GetOmx();
}

DecodeResult DecodeClip(const DecodeOptions& options) { return Session(options).run(); }

}  // namespace media_tests
