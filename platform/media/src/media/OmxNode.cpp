/*
 * Adapts one decoder component to the IOMX node calls. Client buffer calls are checked against the
 * set of registered headers and passed to the component; the component's callbacks become
 * omx_message values posted to the observer's dispatcher. Each registered header carries a
 * BufferMeta in pAppPrivate, which the node owns from registration until freeBuffer or
 * destruction. For backup buffers the client's memory stays apart from the component's: input is
 * handed over as copyFrom, and output is copied back here on fill-done. halt() sets a flag that
 * every callback checks first, so after a server death nothing is posted and no backup is written.
 */
#include "media/OmxNode.h"

#include <string.h>

#include <vector>

#include <android/log.h>

#include "media/FaultState.h"
#include "media/MediaPlayerService.h"
#include "media/ServerReaper.h"

#define TAG "OMXNode"

namespace android {

// Any OMX error, including vendor values, collapses to UNKNOWN_ERROR; only OMX_ErrorNone gives OK.
status_t StatusFromOmxError(OMX_ERRORTYPE err, const char* what) {
  if (err == OMX_ErrorNone) return OK;
  __android_log_print(ANDROID_LOG_WARN, TAG, "%s failed: OMX error 0x%08x", what, (unsigned)err);
  return UNKNOWN_ERROR;
}

// Members are built in declaration order, so the dispatcher exists before the component that is
// given `this` and may call back into it.
OmxNode::OmxNode(IOMX::node_id id, const sp<IOMXObserver>& observer, int generation)
    : mId(id), mGeneration(generation), mDispatcher(observer), mComponent(new AvcComponent(this)) {}

void OmxNode::halt() {
  // The flag is set first, so a callback racing with the component's halt is dropped. silence then
  // discards what was already posted.
  mHalted.store(true);
  mComponent->halt();
  mDispatcher.silence();
}

void OmxNode::onServerDeathDue() {
  // Called from the component's own thread: the server is killed from the
  // reaper thread instead.
  const int generation = mGeneration;
  // Only the generation is captured, not the node. KillMediaServer ignores a generation that has
  // already been replaced, so a late kill does nothing.
  ReapLater([generation] { KillMediaServer(generation); });
}

OmxNode::~OmxNode() {
  // The metas are taken out before mComponent.reset frees their headers. They are deleted last,
  // after the component, whose callbacks read pAppPrivate, is gone.
  std::vector<BufferMeta*> metas;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (OMX_BUFFERHEADERTYPE* h : mHeaders) metas.push_back(static_cast<BufferMeta*>(h->pAppPrivate));
    mHeaders.clear();
  }
  mComponent.reset();  // frees the headers; no callbacks after this
  mDispatcher.stop();
  for (BufferMeta* meta : metas) delete meta;
}

OMX_BUFFERHEADERTYPE* OmxNode::findLocked(IOMX::buffer_id buffer) {
  auto* h = static_cast<OMX_BUFFERHEADERTYPE*>(buffer);
  // Any pointer is accepted as an id and only looked up. An id from another node or a freed buffer
  // gives null and is never dereferenced.
  return mHeaders.count(h) ? h : nullptr;
}

status_t OmxNode::registered(OMX_ERRORTYPE err, BufferMeta* meta, OMX_BUFFERHEADERTYPE* header,
                             IOMX::buffer_id* buffer) {
  // On failure the meta never reaches a header, so it is deleted here and the client gets a null
  // id.
  if (err != OMX_ErrorNone) {
    delete meta;
    *buffer = nullptr;
    return StatusFromOmxError(err, "buffer registration");
  }
  std::lock_guard<std::mutex> lock(mLock);
  mHeaders.insert(header);
  *buffer = header;
  return OK;
}

status_t OmxNode::useBuffer(OMX_U32 port, const sp<IMemory>& mem, IOMX::buffer_id* buffer) {
  // Rejected before anything is allocated, so a bad argument leaks nothing.
  if (mem == nullptr || mem->pointer() == nullptr) return BAD_VALUE;
  auto* meta = new BufferMeta;
  meta->mem = mem;
  meta->port = port;
  OMX_BUFFERHEADERTYPE* h = nullptr;
  OMX_ERRORTYPE err = mComponent->useBuffer(port, meta, (OMX_U32)mem->size(),
                                            static_cast<OMX_U8*>(mem->pointer()), &h);
  return registered(err, meta, h, buffer);
}

status_t OmxNode::useGraphicBuffer(OMX_U32 port, const sp<GraphicBuffer>& gb,
                                   IOMX::buffer_id* buffer) {
  if (gb == nullptr) return BAD_VALUE;
  void* pixels = nullptr;
  // Locking for software writes gives the CPU address that becomes this header's memory. A failed
  // lock is reported as BAD_VALUE.
  if (gb->lock(GRALLOC_USAGE_SW_WRITE_OFTEN, &pixels) != OK) return BAD_VALUE;
  auto* meta = new BufferMeta;
  meta->graphic = gb;
  meta->port = port;
  OMX_BUFFERHEADERTYPE* h = nullptr;
  OMX_ERRORTYPE err = mComponent->useBuffer(port, meta, (OMX_U32)gb->byteSize(),
                                            static_cast<OMX_U8*>(pixels), &h, true);
  return registered(err, meta, h, buffer);
}

status_t OmxNode::allocateBuffer(OMX_U32 port, size_t size, IOMX::buffer_id* buffer,
                                 void** data) {
  auto* meta = new BufferMeta;
  meta->port = port;
  OMX_BUFFERHEADERTYPE* h = nullptr;
  OMX_ERRORTYPE err = mComponent->allocateBuffer(port, meta, (OMX_U32)size, &h);
  status_t st = registered(err, meta, h, buffer);
  // `data` is written only when the caller asked for it. It is null on failure.
  if (data) *data = st == OK ? h->pBuffer : nullptr;
  return st;
}

status_t OmxNode::allocateBufferWithBackup(OMX_U32 port, const sp<IMemory>& mem,
                                           IOMX::buffer_id* buffer) {
  if (mem == nullptr || mem->pointer() == nullptr) return BAD_VALUE;
  auto* meta = new BufferMeta;
  meta->mem = mem;
  meta->backup = true;
  meta->port = port;
  OMX_BUFFERHEADERTYPE* h = nullptr;
  // The component allocates memory of the client's size, and mem remains the copy the client reads
  // and writes.
  OMX_ERRORTYPE err = mComponent->allocateBuffer(port, meta, (OMX_U32)mem->size(), &h);
  return registered(err, meta, h, buffer);
}

status_t OmxNode::freeBuffer(OMX_U32 port, IOMX::buffer_id buffer) {
  OMX_BUFFERHEADERTYPE* h;
  {
    std::lock_guard<std::mutex> lock(mLock);
    h = findLocked(buffer);
    // An unknown id, or a port other than the one it was registered on, is BAD_VALUE, and nothing
    // is freed.
    if (!h) return BAD_VALUE;
  }
  BufferMeta* meta = static_cast<BufferMeta*>(h->pAppPrivate);
  if (meta->port != port) return BAD_VALUE;
  // The header leaves the set only after the component accepts the free, so a refused free leaves
  // the buffer usable and its meta alive.
  status_t st = StatusFromOmxError(mComponent->freeBuffer(port, h), "freeBuffer");
  if (st != OK) return st;
  {
    std::lock_guard<std::mutex> lock(mLock);
    mHeaders.erase(h);
  }
  delete meta;
  return OK;
}

status_t OmxNode::emptyBuffer(IOMX::buffer_id buffer, OMX_U32 offset, OMX_U32 length,
                              OMX_U32 flags, OMX_TICKS timestamp) {
  OMX_BUFFERHEADERTYPE* h;
  {
    std::lock_guard<std::mutex> lock(mLock);
    h = findLocked(buffer);
  }
  if (!h) return BAD_VALUE;
  BufferMeta* meta = static_cast<BufferMeta*>(h->pAppPrivate);
  // Written so it cannot overflow. With nAllocLen 4096, offset 4000 and length 200, the check 200
  // > 96 rejects it, whereas offset + length could wrap in 32 bits for large values.
  if (offset > h->nAllocLen || length > h->nAllocLen - offset) return BAD_VALUE;
  const uint8_t* copyFrom = nullptr;
  if (meta->backup) {
    // Checked separately because the client's memory may be smaller than the component's
    // allocation.
    if (offset + (size_t)length > meta->mem->size()) return BAD_VALUE;
    copyFrom = static_cast<const uint8_t*>(meta->mem->pointer());
  }
  // The header is only written by the component, once it has checked that
  // the buffer is not still in its hands.
  return StatusFromOmxError(
      mComponent->emptyThisBuffer(h, offset, length, flags, timestamp, copyFrom), "emptyBuffer");
}

status_t OmxNode::fillBuffer(IOMX::buffer_id buffer) {
  OMX_BUFFERHEADERTYPE* h;
  {
    std::lock_guard<std::mutex> lock(mLock);
    h = findLocked(buffer);
  }
  if (!h) return BAD_VALUE;
  return StatusFromOmxError(mComponent->fillThisBuffer(h), "fillBuffer");
}

bool OmxNode::bufferContents(IOMX::buffer_id buffer, const uint8_t** data, size_t* size,
                             int64_t* timestampUs) {
  std::lock_guard<std::mutex> lock(mLock);
  OMX_BUFFERHEADERTYPE* h = findLocked(buffer);
  if (!h) return false;
  BufferMeta* meta = static_cast<BufferMeta*>(h->pAppPrivate);
  *data = h->pBuffer;
  *size = h->nAllocLen;
  *timestampUs = meta->lastTimestampUs;
  return true;
}

void OmxNode::onEvent(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) {
  if (mHalted.load()) return;
  omx_message msg;
  memset(&msg, 0, sizeof(msg));
  msg.type = omx_message::EVENT;
  msg.node = mId;
  msg.u.event_data.event = event;
  msg.u.event_data.data1 = data1;
  msg.u.event_data.data2 = data2;
  mDispatcher.post(msg);
}

void OmxNode::onEmptyBufferDone(OMX_BUFFERHEADERTYPE* header) {
  if (mHalted.load()) return;
  // Counted only after the halt check, so the counter matches the messages actually posted.
  Counters().emptyBufferDone++;
  omx_message msg;
  memset(&msg, 0, sizeof(msg));
  msg.type = omx_message::EMPTY_BUFFER_DONE;
  msg.node = mId;
  msg.u.buffer_data.buffer = header;
  mDispatcher.post(msg);
}

void OmxNode::onFillBufferDone(OMX_BUFFERHEADERTYPE* header) {
  if (mHalted.load()) return;  // a dead server writes nothing back
  Counters().fillBufferDone++;
  BufferMeta* meta = static_cast<BufferMeta*>(header->pAppPrivate);
  // Only the filled range is copied back, clipped to the client's memory. With 1000 bytes of
  // memory, nOffset 900 and nFilledLen 200, room is 100 and 100 bytes are copied; an offset at or
  // past the end copies nothing.
  if (meta->backup && header->nFilledLen > 0) {
    size_t n = header->nFilledLen;
    size_t room = meta->mem->size() > header->nOffset ? meta->mem->size() - header->nOffset : 0;
    if (n > room) n = room;
    memcpy(static_cast<uint8_t*>(meta->mem->pointer()) + header->nOffset,
           header->pBuffer + header->nOffset, n);
  }
  {
    std::lock_guard<std::mutex> lock(mLock);
    // Taken under mLock because bufferContents reads it from a renderer's thread.
    meta->lastTimestampUs = header->nTimeStamp;
  }
  omx_message msg;
  memset(&msg, 0, sizeof(msg));
  msg.type = omx_message::FILL_BUFFER_DONE;
  msg.node = mId;
  msg.u.extended_buffer_data.buffer = header;
  // The range, flags and time are copied into the message now, so the delivery reports this fill
  // even if the header is reused before it runs.
  msg.u.extended_buffer_data.range_offset = header->nOffset;
  msg.u.extended_buffer_data.range_length = header->nFilledLen;
  msg.u.extended_buffer_data.flags = header->nFlags;
  msg.u.extended_buffer_data.timestamp = header->nTimeStamp;
  msg.u.extended_buffer_data.platform_private = header->pPlatformPrivate;
  msg.u.extended_buffer_data.data_ptr = header->pBuffer;
  mDispatcher.post(msg);
}

}  // namespace android
