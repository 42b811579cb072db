// Native-window output of OmxInterface: the component decodes straight into
// the client window's graphic buffers, which are queued back to the window
// for display and dequeued again for the next pictures.

#include <binder/IPCThreadState.h>
#include <media/stagefright/MediaDefs.h>
#include <media/stagefright/MetaData.h>
#include <media/stagefright/foundation/ADebug.h>
#include <string.h>
#include <ui/GraphicBuffer.h>

#include <algorithm>

#include "DiagLog.h"
#include "OmxInterface.h"

using android::sp;
using android::status_t;

namespace {

// When the usage reported by the component has this bit, setNativeWindowUsage goes on only if the
// window says it queues to the window composer.
constexpr OMX_U32 kUsageProtected = 0x4000;
// Always ORed into the usage handed to the window, on top of what the component reported, or on
// its own when the usage query failed.
constexpr OMX_U32 kUsageTextureAndExternalDisplay = 0x2100;

}  // namespace

// Drops the old renderer before building one for the new window, so frames never go to a renderer
// of the previous window; with a null window no renderer is left, and the result is 1 either way.
int OmxInterface::setNativeWindow(sp<ANativeWindow> const& window) {
  mNativeWindow = window;
  mRenderer.clear();
  OMX_LOGT("setNativeWindow, %x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(window.get())));
  initRenderer();
  return 1;
}

void OmxInterface::initRenderer() {
  if (mNativeWindow == nullptr) return;
  OMX_LOGT("initRenderer");
  mRenderer.clear();
  // Pushes this thread's pending binder commands out before the new renderer is built.
  android::IPCThreadState::self()->flushCommands();
  sp<AwesomeNativeWindowRenderer> renderer = new AwesomeNativeWindowRenderer(mNativeWindow);
  renderer->applyRotation(0);
  mRenderer = renderer;
}

// Fills mOutputFormat from the output port definition: MIME type from the compression format,
// size, color format and an inclusive crop rect. Returns 0 on success or when the service is dead,
// and nonzero only from checkOutputCrop; any other port query failure, unknown codec or domain
// aborts through CHECK.
int OmxInterface::initOutputFormat() {
  OMX_LOGT("initOutputFormat");
  mOutputFormat = new android::MetaData();
  mOutputFormat->setCString(android::kKeyDecoderComponent, mDefaultComponentName);
  OMX_PARAM_PORTDEFINITIONTYPE def;
  status_t err = getPortDefinition(kPortIndexOutputBuffer, &def);
  if (err == android::DEAD_OBJECT) return 0;  // nothing to describe; the start fails anyway
  CHECK_EQ(err, (status_t)android::OK);
  if (def.eDomain == OMX_PortDomainVideo) {
    const OMX_VIDEO_PORTDEFINITIONTYPE& video = def.format.video;
    // Only these four compression formats are accepted; any other value aborts the process in the
    // default case.
    switch (static_cast<int>(video.eCompressionFormat)) {
      case OMX_VIDEO_CodingUnused:
        mOutputFormat->setCString(android::kKeyMIMEType, android::MEDIA_MIMETYPE_VIDEO_RAW);
        break;
      case OMX_VIDEO_CodingMPEG4:
        mOutputFormat->setCString(android::kKeyMIMEType, android::MEDIA_MIMETYPE_VIDEO_MPEG4);
        break;
      case OMX_VIDEO_CodingH263:
        mOutputFormat->setCString(android::kKeyMIMEType, android::MEDIA_MIMETYPE_VIDEO_H263);
        break;
      case OMX_VIDEO_CodingAVC:
        mOutputFormat->setCString(android::kKeyMIMEType, android::MEDIA_MIMETYPE_VIDEO_AVC);
        break;
      default:
        CHECK(!"Unknown compression format.");
    }
    mOutputFormat->setInt32(android::kKeyWidth, static_cast<int32_t>(video.nFrameWidth));
    mOutputFormat->setInt32(android::kKeyHeight, static_cast<int32_t>(video.nFrameHeight));
    mOutputFormat->setInt32(android::kKeyColorFormat, static_cast<int32_t>(video.eColorFormat));

    OMX_CONFIG_RECTTYPE rect;
    InitOMXParams(&rect);
    rect.nPortIndex = kPortIndexOutputBuffer;
    err = omxStatus(mOMX->getConfig(mNode, OMX_IndexConfigCommonOutputCrop, &rect, sizeof(rect)));
    OMX_LOGT("video dimensions are %ld x %ld", static_cast<long>(video.nFrameWidth),
             static_cast<long>(video.nFrameHeight));
    if (err == android::OK) {
      const int crop = checkOutputCrop(rect, video);
      if (crop != 0) return crop;
      // Stored inclusive: nLeft 0 and nWidth 1280 give a right edge of 1279.
      mOutputFormat->setRect(android::kKeyCropRect, rect.nLeft, rect.nTop,
                             rect.nLeft + rect.nWidth - 1, rect.nTop + rect.nHeight - 1);
      OMX_LOGT("Crop rect is %ld x %ld @ (%ld, %ld)", static_cast<long>(rect.nWidth),
               static_cast<long>(rect.nHeight), static_cast<long>(rect.nLeft),
               static_cast<long>(rect.nTop));
    } else {
      // Without a crop config the whole frame is used: 1920x1080 gives (0, 0, 1919, 1079).
      mOutputFormat->setRect(android::kKeyCropRect, 0, 0, video.nFrameWidth - 1,
                             video.nFrameHeight - 1);
    }
    // The window only gets a crop when one is attached, so initOutputFormat works without a
    // window.
    if (mNativeWindow != nullptr) initNativeWindowCrop();
  } else if (def.eDomain == OMX_PortDomainImage) {
    const OMX_IMAGE_PORTDEFINITIONTYPE& image = def.format.image;
    // The image domain accepts only uncompressed pictures.
    CHECK_EQ((int)image.eCompressionFormat, (int)OMX_IMAGE_CodingUnused);
    mOutputFormat->setCString(android::kKeyMIMEType, android::MEDIA_MIMETYPE_VIDEO_RAW);
    mOutputFormat->setInt32(android::kKeyColorFormat, static_cast<int32_t>(image.eColorFormat));
    mOutputFormat->setInt32(android::kKeyWidth, static_cast<int32_t>(image.nFrameWidth));
    mOutputFormat->setInt32(android::kKeyHeight, static_cast<int32_t>(image.nFrameHeight));
  } else {
    CHECK(!"should not be here, neither audio nor video.");
  }
  return 0;
}

void OmxInterface::initNativeWindowCrop() {
  int32_t left, top, right, bottom;
  CHECK(mOutputFormat->findRect(android::kKeyCropRect, &left, &top, &right, &bottom));
  // Back to the window's exclusive edges: an inclusive right of 1279 becomes 1280.
  android_native_rect_t crop = {left, top, right + 1, bottom + 1};
  native_window_set_crop(mNativeWindow.get(), &crop);
}

// Takes the output port's buffers from the window: the window is set up for
// the port's pictures, the buffer count is raised to cover what the window
// keeps, and each window buffer is registered with the component. The last
// minUndequeued buffers go back to the window; the others are lent to the
// component by init (or the port enable).
status_t OmxInterface::allocateOutputBuffersFromNativeWindow(int port) {
  // Window geometry, usage and buffer count must each succeed before any buffer is dequeued; the
  // first failure is returned with nothing registered.
  OMX_LOGT("allocateOutputBuffersFromNativeWindow %d BEGIN", port);
  OMX_PARAM_PORTDEFINITIONTYPE def;
  status_t err = getPortDefinition(port, &def);
  if (err != android::OK) return err;
  err = setNativeWindowGeometry(def);
  if (err != 0) return err;
  err = setNativeWindowUsage(port);
  if (err != 0) return err;
  int minUndequeued = 0;
  err = setNativeWindowBufferCount(&def, &minUndequeued);
  if (err != 0) return err;

  OMX_LOGT("allocating %lu buffers from a native window of size %lu on output port",
           static_cast<unsigned long>(def.nBufferCountActual),
           static_cast<unsigned long>(def.nBufferSize));
  // Held over registration and the cancel loop, so code taking this lock never sees a partly built
  // list of output records.
  std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
  err = registerNativeWindowBuffers(port, def);
  if (err != 0) {
    // A partial registration is freed whole, including the record whose useGraphicBuffer call
    // failed.
    freeBuffersLocked(port);
  } else {
    std::vector<BufferInfo>& list = mPortBuffers[port];
    const size_t count = list.size();
    // Cancels the last minUndequeued records: with 10 buffers and 3 undequeued, i runs 7 to 9.
    // std::min keeps the start at 0 when minUndequeued exceeds the count.
    for (size_t i = count - std::min(count, static_cast<size_t>(minUndequeued)); i < count; ++i) {
      cancelBufferToNativeWindow(&list[i]);
    }
  }
  OMX_LOGT("allocateOutputBuffersFromNativeWindow %d COMPLETE, %d", port, err);
  return err;
}

// Scaling, buffer geometry and crop of the window for the port's pictures.
status_t OmxInterface::setNativeWindowGeometry(const OMX_PARAM_PORTDEFINITIONTYPE& def) {
  ANativeWindow* window = mNativeWindow.get();
  OMX_LOGT("allocateOutputBuffersFromNativeWindow, native_window_set_scaling_mode, %dx%d, %d",
           static_cast<int>(def.format.video.nFrameWidth),
           static_cast<int>(def.format.video.nFrameHeight),
           static_cast<int>(def.format.video.eColorFormat));
  status_t err = native_window_set_scaling_mode(window, NATIVE_WINDOW_SCALING_MODE_SCALE_TO_WINDOW);
  if (err != 0) return err;

  int format = static_cast<int>(def.format.video.eColorFormat);
  // This one color format value is handed to the window as HAL_PIXEL_FORMAT_YCrCb_420_SP; every
  // other value passes unchanged.
  if (static_cast<unsigned>(format) == 0x7FA30C00u) format = HAL_PIXEL_FORMAT_YCrCb_420_SP;
  // Stride and slice height, not frame width and height, so the window's buffers match the
  // component's padded layout; the crop below hides the padding.
  err = native_window_set_buffers_geometry(window, def.format.video.nStride,
                                           def.format.video.nSliceHeight, format);
  if (err != 0) {
    OMX_LOGE("native_window_set_buffers_geometry failed: %s (%d)", strerror(-err), -err);
    return err;
  }
  OMX_LOGT("allocateOutputBuffersFromNativeWindow, native_window_set_buffers_geometry");

  int32_t left, top, right, bottom;
  // initOutputFormat must have run first, or this CHECK aborts.
  CHECK(mOutputFormat != nullptr &&
        mOutputFormat->findRect(android::kKeyCropRect, &left, &top, &right, &bottom));
  OMX_LOGT("allocateOutputBuffersFromNativeWindow, findRect");
  android_native_rect_t crop = {left, top, right + 1, bottom + 1};
  err = native_window_set_crop(window, &crop);
  // A crop failure is logged and returned, ending the allocation.
  if (err != 0) OMX_LOGE("native_window_set_crop failed: %s (%d)", strerror(-err), -err);
  OMX_LOGT("allocateOutputBuffersFromNativeWindow, 1");
  return err;
}

// The usage the component asks for plus texture and external display; a
// component that asks for protected buffers needs a window that queues to
// the compositor.
status_t OmxInterface::setNativeWindowUsage(int port) {
  ANativeWindow* window = mNativeWindow.get();
  OMX_U32 usage = 0;
  status_t err = omxStatus(mOMX->getGraphicBufferUsage(mNode, port, &usage));
  // A dead service ends the allocation at once; any other query failure is logged and treated as
  // no usage bits, so only the texture and external display bits are set.
  if (err == android::DEAD_OBJECT) return err;
  if (err != 0) {
    OMX_LOGE("querying usage flags from OMX IL component failed: %d", err);
    usage = 0;
  }
  if (usage & kUsageProtected) {
    int queuesToComposer = 0;
    err = window->query(window, NATIVE_WINDOW_QUEUES_TO_WINDOW_COMPOSER, &queuesToComposer);
    if (err != 0) {
      OMX_LOGE("error authenticating native window: %d", err);
      return err;
    }
    if (queuesToComposer != 1) {
      OMX_LOGE("native window could not be authenticated");
      // A protected component with a window that does not queue to the composer gets no buffers.
      return -1;
    }
  }
  OMX_LOGT("native_window_set_usage usage=0x%lx", static_cast<unsigned long>(usage));
  err = native_window_set_usage(window, static_cast<int>(usage | kUsageTextureAndExternalDisplay));
  if (err != 0) OMX_LOGE("native_window_set_usage failed: %s (%d)", strerror(-err), -err);
  return err;
}

// Raises the port's buffer count so that the window can keep its
// minimum of undequeued buffers, and gives the window that count and size.
status_t OmxInterface::setNativeWindowBufferCount(OMX_PARAM_PORTDEFINITIONTYPE* def,
                                                  int* minUndequeued) {
  ANativeWindow* window = mNativeWindow.get();
  status_t err = window->query(window, NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS, minUndequeued);
  if (err != 0) {
    OMX_LOGE("NATIVE_WINDOW_MIN_UNDEQUEUED_BUFFERS query failed: %s (%d)", strerror(-err), -err);
    return err;
  }
  // A negative answer is clamped so it cannot lower the wanted count.
  if (*minUndequeued < 0) *minUndequeued = 0;
  // With nBufferCountMin 4 and 2 undequeued, wanted is 6: an actual count of 5 is raised to 6 and
  // written back to the component, while 8 stays 8.
  const OMX_U32 wanted = def->nBufferCountMin + static_cast<OMX_U32>(*minUndequeued);
  if (def->nBufferCountActual < wanted) {
    def->nBufferCountActual = wanted;
    err = omxStatus(mOMX->setParameter(mNode, OMX_IndexParamPortDefinition, def, sizeof(*def)));
    if (err != android::OK) {
      OMX_LOGE("setting nBufferCountActual to %lu failed: %d", static_cast<unsigned long>(wanted),
               err);
      return err;
    }
  }
  // The window gets the possibly raised count, so def and the window agree on how many buffers
  // exist.
  err = native_window_set_buffer_count(window, def->nBufferCountActual);
  if (err != 0) {
    OMX_LOGE("native_window_set_buffer_count failed: %s (%d)", strerror(-err), -err);
    return err;
  }
  err = native_window_set_buffers_size(window, static_cast<int>(def->nBufferSize));
  if (err != 0) OMX_LOGE("native_window_set_buffers_size failed: %s (%d)", strerror(-err), -err);
  return err;
}

// Dequeues nBufferCountActual window buffers and registers each with the
// component as a record of the port (records lock held). Stops at the first
// failure, leaving the records made so far for the caller to free.
status_t OmxInterface::registerNativeWindowBuffers(int port,
                                                   const OMX_PARAM_PORTDEFINITIONTYPE& def) {
  ANativeWindow* window = mNativeWindow.get();
  std::vector<BufferInfo>& list = mPortBuffers[port];
  // Reserved up front so push_back does not reallocate the vector while records are being added.
  list.reserve(list.size() + def.nBufferCountActual);
  for (OMX_U32 i = 0; i < def.nBufferCountActual; ++i) {
    ANativeWindowBuffer* buf = nullptr;
    status_t err = window->dequeueBuffer(window, &buf);
    if (err != 0 || buf == nullptr) {
      // A null buffer with a zero status still counts as a failure for the caller.
      if (err == 0) err = android::UNKNOWN_ERROR;
      OMX_LOGE("dequeueBuffer failed: %s (errcode=%d), seq=%d, window_addr=%x", strerror(-err), -err,
               static_cast<int>(i), static_cast<unsigned>(reinterpret_cast<uintptr_t>(window)));
      return err;
    }
    sp<android::GraphicBuffer> graphic = new android::GraphicBuffer(buf, false);
    BufferInfo info;
    info.mMediaBuffer = new android::MediaBuffer(graphic);
    // The MediaBuffer's release comes back to this object's signalBufferReturned.
    info.mMediaBuffer->setObserver(this);
    info.mSize = def.nBufferSize;
    // Pushed before registration, so a failed useGraphicBuffer still leaves the record for
    // freeBuffersLocked to take back.
    list.push_back(info);
    android::IOMX::buffer_id id = nullptr;
    err = omxStatus(mOMX->useGraphicBuffer(mNode, port, graphic, &id));
    if (err != 0) {
      OMX_LOGE("registering GraphicBuffer with OMX IL component failed: %d", err);
      return err;
    }
    // The id is set only after the component accepted the buffer.
    list.back().mBufferId = id;
    OMX_LOGT("registered graphic buffer with ID %p (pointer = %p)", id, graphic.get());
  }
  return 0;
}

status_t OmxInterface::cancelBufferToNativeWindow(BufferInfo* info) {
  // Only a record held by this object may be cancelled; any other status aborts.
  CHECK_EQ((int)info->mStatus.load(), (int)OWNED_BY_US);
  OMX_LOGT("Calling cancelBuffer on buffer %p", info->mBufferId);
  int err = mNativeWindow->cancelBuffer(mNativeWindow.get(),
                                        info->mMediaBuffer->graphicBuffer()->getNativeBuffer());
  if (err != 0) {
    OMX_LOGE("cancelBuffer failed w/ error 0x%08x", static_cast<unsigned>(err));
    return err;
  }
  // Status changes only when the window took the buffer; on failure it stays OWNED_BY_US.
  info->mStatus.store(OWNED_BY_NATIVE_WINDOW);
  return 0;
}

BufferInfo* OmxInterface::dequeueBufferFromNativeWindow() {
  ANativeWindowBuffer* buf = nullptr;
  int err = mNativeWindow->dequeueBuffer(mNativeWindow.get(), &buf);
  if (err != 0 || buf == nullptr) {
    OMX_LOGE("dequeueBuffer failed w/ error 0x%08x", static_cast<unsigned>(err));
    return nullptr;
  }
  // Window buffers are matched to records by native handle, with a linear scan of the output
  // records.
  for (BufferInfo& info : mPortBuffers[kPortIndexOutputBuffer]) {
    if (info.mMediaBuffer == nullptr) continue;
    sp<android::GraphicBuffer> graphic = info.mMediaBuffer->graphicBuffer();
    if (graphic != nullptr && graphic->handle == buf->handle) {
      // The matched record must be with the window; it now belongs to this object until lent.
      CHECK_EQ((int)info.mStatus.load(), (int)OWNED_BY_NATIVE_WINDOW);
      info.mStatus.store(OWNED_BY_US);
      return &info;
    }
  }
  // An unmatched buffer yields nullptr and is not handed back to the window.
  OMX_LOGE("dequeued unrecognized buffer: %p", static_cast<void*>(buf));
  return nullptr;
}

int OmxInterface::renderByNativeWindow(android::MediaBuffer* buffer) {
  // Returns 0 when there is no buffer or no renderer, 1 once the buffer was rendered and handed
  // back.
  if (buffer == nullptr || mRenderer == nullptr) return 0;
  mRenderer->render(buffer);
  // The buffer's record must be OWNED_BY_CLIENT here, or signalBufferReturned aborts.
  signalBufferReturned(buffer);
  return 1;
}

// OmxInterface's operation, declared by its window-build base.
void OmxOutputPath::signalBufferReturned(android::MediaBuffer* buffer) {
  // The recursive lock lets the fill and dequeue calls below be made while it is held.
  std::lock_guard<std::recursive_mutex> hold(mBufferLock);
  OmxInterface* self = static_cast<OmxInterface*>(this);
  OMX_LOGT("signalBufferReturned");
  BufferInfo* info = nullptr;
  for (BufferInfo& candidate : self->mPortBuffers[kPortIndexOutputBuffer]) {
    if (candidate.mMediaBuffer == buffer) {
      info = &candidate;
      break;
    }
  }
  // A buffer that matches no output record is ignored.
  if (info == nullptr) return;
  CHECK_EQ((int)info->mStatus.load(), (int)OWNED_BY_CLIENT);
  info->mStatus.store(OWNED_BY_US);
  // Without a graphic buffer the record goes straight back to the component for filling.
  if (buffer->graphicBuffer() == nullptr) {
    self->fillOutputBuffer(info);
    return;
  }
  int32_t rendered = 0;
  // A missing kKeyRendered counts as not rendered, so the buffer is cancelled back to the window.
  if (!buffer->meta_data()->findInt32(android::kKeyRendered, &rendered)) rendered = 0;
  // A rendered buffer is marked as already with the window; an unrendered one is cancelled to it.
  // If the cancel fails the record stays OWNED_BY_US and no other buffer is dequeued.
  if (rendered != 0 || self->cancelBufferToNativeWindow(info) == 0) {
    info->mStatus.store(OWNED_BY_NATIVE_WINDOW);
    // A dead component takes no buffer: the window keeps them all.
    if (self->serviceDied()) return;
    // One buffer in, one out: the window may hand back any of its buffers, not the one just
    // returned, and the component gets it to keep its count of lent buffers.
    BufferInfo* next = self->dequeueBufferFromNativeWindow();
    if (next != nullptr) self->fillOutputBuffer(next);
  }
}
