// OmxInterface's output path in the native-window build (libFrama16): the
// hooks the shared code calls, the port formats set before the window's
// buffers are taken, and the media buffers that carry each frame.

#include <media/stagefright/MetaData.h>
#include <media/stagefright/foundation/ADebug.h>
#include <string.h>
#include <ui/GraphicBuffer.h>

#include "DiagLog.h"
#include "OmxInterface.h"
#include "ResultCodes.h"

using android::sp;
using android::status_t;

namespace {

// Index used by both port-definition setParameter calls in setVideoOutputFormat.
const OMX_INDEXTYPE kIndexPortDefinition = OMX_IndexParamPortDefinition;

}  // namespace

// Sets the port formats, then describes the output, and only then, with a window, enables graphic
// buffers. Each step returns its nonzero status at once; 0 means success, also when there is no
// window.
int OmxInterface::startOutputPath(int width, int height) {
  status_t err = setVideoOutputFormat(width, height);
  if (err != android::OK) return err;
  const int described = initOutputFormat();
  if (described != 0) return described;
  if (mNativeWindow != nullptr) {
    OMX_LOGT("initNativeWindow");
    // Graphic buffers are enabled on the output port only when a window is set; without one, the
    // output port keeps its ordinary buffers.
    err = omxStatus(mOMX->enableGraphicBuffers(mNode, kPortIndexOutputBuffer, OMX_TRUE));
    if (err != android::OK) {
      OMX_LOGE("initNativeWindow error");
      return err;
    }
  }
  return 0;
}

// Returns false to leave allocation to the caller. It handles the request (returning true with the
// status in *result) only for the output port when a window is set.
bool OmxInterface::allocateOutputPathBuffers(int port, int* result) {
  if (mNativeWindow == nullptr || port != kPortIndexOutputBuffer) return false;
  *result = allocateOutputBuffersFromNativeWindow(port);
  return true;
}

int OmxInterface::outputPortRenewed() {
  // The picture size and crop changed: describe the new output (and set the
  // window crop) before window buffers are taken for it.
  return initOutputFormat();
}

// Nothing to do here in this build: each output buffer's media wrapper is released one by one in
// releasePortBuffer.
void OmxInterface::outputBuffersFreeing() {}

// Does nothing for a record without a media wrapper. Otherwise the port must be the output port
// and the wrapper's refcount must be zero, or CHECK aborts the process. The observer is cleared
// first so that the release below does not call back into this object.
void OmxInterface::releasePortBuffer(unsigned long port, BufferInfo* info) {
  if (info->mMediaBuffer == nullptr) return;
  CHECK_EQ(port, (unsigned long)kPortIndexOutputBuffer);
  info->mMediaBuffer->setObserver(nullptr);
  CHECK_EQ(info->mMediaBuffer->refcount(), 0);
  // Only a graphic buffer still owned by us is cancelled back to the native window before its
  // wrapper is released.
  if (info->mStatus.load() == OWNED_BY_US && info->mMediaBuffer->graphicBuffer() != nullptr) {
    cancelBufferToNativeWindow(info);
  }
  info->mMediaBuffer->release();
  info->mMediaBuffer = nullptr;
}

// Locks the window buffer before it is handed to the component. Returns 0 when there is nothing to
// lock (no wrapper, no graphic buffer or no window), and FRAMA_FILL_BUFFER_ERROR when the window
// refuses the lock.
int OmxInterface::prepareOutputBuffer(BufferInfo* info) {
  if (info->mMediaBuffer == nullptr || info->mMediaBuffer->graphicBuffer() == nullptr ||
      mNativeWindow == nullptr) {
    return 0;
  }
  OMX_LOGT("Calling lockBuffer on %p", info->mBufferId);
  int err = mNativeWindow->lockBuffer(mNativeWindow.get(),
                                      info->mMediaBuffer->graphicBuffer()->getNativeBuffer());
  if (err != 0) {
    OMX_LOGE("lockBuffer failed w/ error 0x%08x", static_cast<unsigned>(err));
    return FRAMA_FILL_BUFFER_ERROR;
  }
  return 0;
}

// Renders the frame through the native window by its media buffer.
void OmxInterface::showFrame(BufferInfo* info) { renderByNativeWindow(info->mMediaBuffer); }

void OmxInterface::releaseOutputPath() {
  // Destroyed without deInit: the output wrappers would otherwise outlive
  // the handle.
  for (BufferInfo& info : mPortBuffers[kPortIndexOutputBuffer]) {
    // Wrappers still referenced elsewhere are only unhooked from this observer and forgotten; only
    // those with a refcount of zero are released.
    if (info.mMediaBuffer == nullptr) continue;
    info.mMediaBuffer->setObserver(nullptr);
    if (info.mMediaBuffer->refcount() == 0) info.mMediaBuffer->release();
    info.mMediaBuffer = nullptr;
  }
  // The window, output format and renderer references are dropped after the wrappers, since the
  // wrappers may refer to the window's buffers.
  mNativeWindow.clear();
  mOutputFormat.clear();
  mRenderer.clear();
}

// Turns a FILL_BUFFER_DONE message into the buffer's media wrapper. The wrapper is created over
// data_ptr on the first fill and reused on later fills. Its metadata is cleared on every fill so
// that sync, config or unreadable marks from an earlier frame do not carry over.
void OmxInterface::describeFilledBuffer(BufferInfo* info, android::omx_message const& msg) {
  const auto& done = msg.u.extended_buffer_data;
  if (info->mMediaBuffer == nullptr) {
    info->mMediaBuffer = new android::MediaBuffer(done.data_ptr, done.range_length);
    info->mMediaBuffer->setObserver(this);
    OMX_LOGE("OmxInterface::onOmxObserverFillBufferDone new MediaBuffer");
  }
  android::MediaBuffer* buffer = info->mMediaBuffer;
  const bool graphic = buffer->graphicBuffer() != nullptr;
  // Graphic buffers skip the size check. For example, with a 4096-byte buffer, offset 0 and length
  // 5000, the range is left unchanged and only the message is logged.
  if (!graphic && buffer->size() < static_cast<size_t>(done.range_offset) + done.range_length) {
    OMX_LOGE("OmxInterface::onOmxObserverFillBufferDoneCodec lied about its buffer size "
             "requirements, sending a buffer larger than the originally advertised size in "
             "FILL_BUFFER_DONE!");
  } else {
    buffer->set_range(done.range_offset, done.range_length);
  }
  sp<android::MetaData> meta = buffer->meta_data();
  meta->clear();
  meta->setInt64(android::kKeyTime, done.timestamp);
  if (done.flags & OMX_BUFFERFLAG_SYNCFRAME) meta->setInt32(android::kKeyIsSyncFrame, 1);
  if (done.flags & OMX_BUFFERFLAG_CODECCONFIG) meta->setInt32(android::kKeyIsCodecConfig, 1);
  if (graphic) meta->setInt32(android::kKeyIsUnreadable, 1);
  meta->setPointer(android::kKeyPlatformPrivate, done.platform_private);
  meta->setPointer(android::kKeyBufferID, done.buffer);
  // End of stream is recorded in mOutputEosReceived, which the output side can read from another
  // thread.
  if (done.flags & OMX_BUFFERFLAG_EOS) {
    OMX_LOGE("onOmxObserverFillBufferDone, No more output data.");
    mOutputEosReceived.store(true);
  }
  OMX_LOGT("onOmxObserverFillBufferDone %lld us", static_cast<long long>(done.timestamp));
  meta->setInt64(android::kKeyTime, done.timestamp);
}

// Walks the port's format list by index until one matches both coding and color, then sets that
// entry. A getParameter failure (past the end of the list) returns its status. For the name
// "OMX.TI.Video.encoder", port 0 matches on color alone and port 1 on coding alone.
status_t OmxInterface::setVideoPortFormatType(int port, OMX_VIDEO_CODINGTYPE coding,
                                              OMX_COLOR_FORMATTYPE color) {
  const bool ti_encoder = mDefaultComponentName != nullptr &&
                          strcmp(mDefaultComponentName, "OMX.TI.Video.encoder") == 0;
  // At most 1000 entries are tried; if none matches, UNKNOWN_ERROR is returned.
  for (OMX_U32 index = 0; index < 1000; ++index) {
    OMX_VIDEO_PARAM_PORTFORMATTYPE format;
    InitOMXParams(&format);
    format.nPortIndex = port;
    format.nIndex = index;
    status_t err = omxStatus(
        mOMX->getParameter(mNode, OMX_IndexParamVideoPortFormat, &format, sizeof(format)));
    if (err != android::OK) return err;
    OMX_LOGT("portIndex: %ld, index: %ld, eCompressionFormat=%d eColorFormat=%d",
             static_cast<long>(port), static_cast<long>(index),
             static_cast<int>(format.eCompressionFormat), static_cast<int>(format.eColorFormat));
    bool match = format.eCompressionFormat == coding && format.eColorFormat == color;
    if (!match && ti_encoder) {
      if (port == 0 && format.eColorFormat == color) match = true;
      if (port == 1 && format.eCompressionFormat == coding) match = true;
    }
    if (match) {
      OMX_LOGT("found a match.");
      return omxStatus(
          mOMX->setParameter(mNode, OMX_IndexParamVideoPortFormat, &format, sizeof(format)));
    }
  }
  OMX_LOGE("color format %d or compression format %d is not supported", static_cast<int>(color),
           static_cast<int>(coding));
  return android::UNKNOWN_ERROR;
}

// Sets the input port to AVC, then picks the output format entry, checks it and sets it. Finally
// it writes width and height into both port definitions, raising the input buffer size to at least
// 65536 bytes.
status_t OmxInterface::setVideoOutputFormat(int width, int height) {
  OMX_LOGT("setVideoOutputFormat width=%ld, height=%ld", static_cast<long>(width),
           static_cast<long>(height));
  status_t err = setVideoPortFormatType(kPortIndexInputBuffer, OMX_VIDEO_CodingAVC,
                                        OMX_COLOR_FormatUnused);
  if (err != android::OK) return err;

  OMX_VIDEO_PARAM_PORTFORMATTYPE format;
  InitOMXParams(&format);
  format.nPortIndex = kPortIndexOutputBuffer;
  format.nIndex = 0;
  if (mDefaultComponentName != nullptr && strncmp(mDefaultComponentName, "OMX.vndr", 8) == 0) {
    // format.nIndex follows each answered probe, stopping at OMX_VNDR_COLOR_FormatYVU420SemiPlanar
    // or just after the last index answered. For example, if indexes 0 to 2 answer without a match
    // and 3 fails, nIndex is 2; if index 0 fails, it stays 0.
    for (OMX_U32 index = 0;; ++index) {
      OMX_VIDEO_PARAM_PORTFORMATTYPE probe;
      InitOMXParams(&probe);
      probe.nPortIndex = kPortIndexOutputBuffer;
      probe.nIndex = index;
      if (omxStatus(mOMX->getParameter(mNode, OMX_IndexParamVideoPortFormat, &probe,
                                       sizeof(probe))) != android::OK) {
        break;
      }
      OMX_LOGT("format.eColorFormat 0x%x, %d", static_cast<unsigned>(probe.eColorFormat),
               static_cast<int>(probe.eColorFormat));
      format.nIndex = index;
      if (probe.eColorFormat == OMX_VNDR_COLOR_FormatYVU420SemiPlanar) break;
    }
  }
  // Reads the chosen entry into format, so the checks below see the component's own values for
  // that index.
  err = omxStatus(mOMX->getParameter(mNode, OMX_IndexParamVideoPortFormat, &format, sizeof(format)));
  // A dead service answers nothing the checks below could hold to.
  if (err == android::DEAD_OBJECT) return err;
  OMX_LOGT("Video O/P format.nIndex 0x%x, %x", static_cast<unsigned>(format.nIndex),
           static_cast<unsigned>(err));
  OMX_LOGT("Video O/P format.eColorFormat 0x%x", static_cast<unsigned>(format.eColorFormat));
  // The entry must be uncompressed and use one of the listed color formats; otherwise CHECK aborts
  // the process rather than returning an error.
  CHECK_EQ((int)format.eCompressionFormat, (int)OMX_VIDEO_CodingUnused);
  const unsigned color = static_cast<unsigned>(format.eColorFormat);
  CHECK(color == OMX_COLOR_FormatYUV420Planar || color == OMX_COLOR_FormatYUV420SemiPlanar ||
        color == OMX_COLOR_FormatCbYCrY || color == 0x7F000100u || color == 0x7FA30C00u ||
        color == 0x7FA30C03u);
  OMX_LOGT("setParameter output format 0x%x", color);
  err = omxStatus(mOMX->setParameter(mNode, OMX_IndexParamVideoPortFormat, &format, sizeof(format)));
  if (err != android::OK) {
    OMX_LOGE("setParameter output format error %d", err);
    return err;
  }

  OMX_PARAM_PORTDEFINITIONTYPE def;
  err = getPortDefinition(kPortIndexInputBuffer, &def);
  if (err == android::DEAD_OBJECT) return err;
  CHECK_EQ(err, (status_t)android::OK);
  // A component-reported input size of 32768 becomes 65536; larger sizes are kept.
  if (def.nBufferSize < 65536) def.nBufferSize = 65536;
  CHECK_EQ((int)def.eDomain, (int)OMX_PortDomainVideo);
  def.format.video.nFrameWidth = width;
  def.format.video.nFrameHeight = height;
  def.format.video.eCompressionFormat = OMX_VIDEO_CodingAVC;
  def.format.video.eColorFormat = OMX_COLOR_FormatUnused;
  OMX_LOGT("setParameter input def");
  err = omxStatus(mOMX->setParameter(mNode, kIndexPortDefinition, &def, sizeof(def)));
  if (err != android::OK) {
    OMX_LOGE("setParameter input def error");
    return err;
  }

  // The output definition is read fresh, and only its width and height are changed; its buffer
  // size stays as the component reports it.
  err = getPortDefinition(kPortIndexOutputBuffer, &def);
  if (err == android::DEAD_OBJECT) return err;
  CHECK_EQ(err, (status_t)android::OK);
  CHECK_EQ((int)def.eDomain, (int)OMX_PortDomainVideo);
  def.format.video.nFrameWidth = width;
  def.format.video.nFrameHeight = height;
  OMX_LOGT("setParameter output def");
  return omxStatus(mOMX->setParameter(mNode, kIndexPortDefinition, &def, sizeof(def)));
}
