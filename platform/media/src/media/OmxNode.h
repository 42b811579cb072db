#ifndef PLATFORM_MEDIA_SRC_MEDIA_OMXNODE_H
#define PLATFORM_MEDIA_SRC_MEDIA_OMXNODE_H

// One allocated node: a component instance, its observer's delivery thread
// and the client-side view of its buffers (shared memory, backups, graphic
// buffers). Buffer ids are the component's buffer headers.

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include <media/IOMX.h>
#include <ui/GraphicBuffer.h>

#include "media/AvcComponent.h"
#include "media/CallbackDispatcher.h"

namespace android {

class OmxNode : public ComponentCallbacks {
 public:
  // `generation`: the server process the node belongs to.
  OmxNode(IOMX::node_id id, const sp<IOMXObserver>& observer, int generation);
  // Stops the component, then the observer's deliveries; frees all buffers.
  ~OmxNode() override;

  AvcComponent* component() { return mComponent.get(); }
  // Ends deliveries to the observer now (freeNode), even while other calls
  // still hold the node.
  void stopDeliveries() { mDispatcher.stop(); }
  // The server died: the component stops touching buffers and nothing
  // more reaches the observer. Joins nothing (any thread may call it).
  void halt();

  status_t useBuffer(OMX_U32 port, const sp<IMemory>& mem, IOMX::buffer_id* buffer);
  status_t useGraphicBuffer(OMX_U32 port, const sp<GraphicBuffer>& gb, IOMX::buffer_id* buffer);
  status_t allocateBuffer(OMX_U32 port, size_t size, IOMX::buffer_id* buffer, void** data);
  status_t allocateBufferWithBackup(OMX_U32 port, const sp<IMemory>& mem,
                                    IOMX::buffer_id* buffer);
  status_t freeBuffer(OMX_U32 port, IOMX::buffer_id buffer);
  status_t emptyBuffer(IOMX::buffer_id buffer, OMX_U32 offset, OMX_U32 length, OMX_U32 flags,
                       OMX_TICKS timestamp);
  status_t fillBuffer(IOMX::buffer_id buffer);

  // What a renderer shows of output buffer `buffer`: its memory and the time
  // of its last fill. false when the buffer is not this node's.
  bool bufferContents(IOMX::buffer_id buffer, const uint8_t** data, size_t* size,
                      int64_t* timestampUs);

  void onEvent(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) override;
  void onEmptyBufferDone(OMX_BUFFERHEADERTYPE* header) override;
  void onFillBufferDone(OMX_BUFFERHEADERTYPE* header) override;
  void onServerDeathDue() override;

 private:
  struct BufferMeta {
    sp<IMemory> mem;           // the client's shared memory (use or backup)
    sp<GraphicBuffer> graphic;
    bool backup = false;       // copy between mem and the component's memory
    OMX_U32 port = 0;
    int64_t lastTimestampUs = 0;
  };

  status_t registered(OMX_ERRORTYPE err, BufferMeta* meta, OMX_BUFFERHEADERTYPE* header,
                      IOMX::buffer_id* buffer);
  // The header for `buffer` if it is registered here (mLock held).
  OMX_BUFFERHEADERTYPE* findLocked(IOMX::buffer_id buffer);

  const IOMX::node_id mId;
  const int mGeneration;
  std::atomic<bool> mHalted{false};  // the server died: no callback goes out
  std::mutex mLock;
  std::set<OMX_BUFFERHEADERTYPE*> mHeaders;
  CallbackDispatcher mDispatcher;
  std::unique_ptr<AvcComponent> mComponent;
};

// OMX error to platform status: OK or UNKNOWN_ERROR (logged with the value).
status_t StatusFromOmxError(OMX_ERRORTYPE err, const char* what);

}  // namespace android

#endif
