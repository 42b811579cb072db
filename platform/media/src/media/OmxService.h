#ifndef PLATFORM_MEDIA_SRC_MEDIA_OMXSERVICE_H
#define PLATFORM_MEDIA_SRC_MEDIA_OMXSERVICE_H

// The media server's IOMX: lists the components, allocates nodes of the
// emulated H.264 decoder and routes every call to its node. It dies with
// its server process (die()): from then on every call answers DEAD_OBJECT.

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <media/IOMX.h>

namespace android {

class OmxNode;
class OmxRenderer;

class OmxService : public BnInterface<IOMX> {
 public:
  // The service of server process `generation` (see MediaPlayerService.h).
  explicit OmxService(int generation);
  int generation() const { return mGeneration; }

  bool livesLocally(pid_t pid) override;
  status_t listNodes(List<ComponentInfo>* list) override;
  status_t allocateNode(const char* name, const sp<IOMXObserver>& observer,
                        node_id* node) override;
  status_t freeNode(node_id node) override;
  status_t sendCommand(node_id node, OMX_COMMANDTYPE cmd, OMX_S32 param) override;
  status_t getParameter(node_id node, OMX_INDEXTYPE index, void* params, size_t size) override;
  status_t setParameter(node_id node, OMX_INDEXTYPE index, const void* params,
                        size_t size) override;
  status_t getConfig(node_id node, OMX_INDEXTYPE index, void* params, size_t size) override;
  status_t setConfig(node_id node, OMX_INDEXTYPE index, const void* params, size_t size) override;
  status_t getState(node_id node, OMX_STATETYPE* state) override;
  status_t storeMetaDataInBuffers(node_id node, OMX_U32 port_index, OMX_BOOL enable) override;
  status_t enableGraphicBuffers(node_id node, OMX_U32 port_index, OMX_BOOL enable) override;
  status_t getGraphicBufferUsage(node_id node, OMX_U32 port_index, OMX_U32* usage) override;
  status_t useBuffer(node_id node, OMX_U32 port_index, const sp<IMemory>& params,
                     buffer_id* buffer) override;
  status_t useGraphicBuffer(node_id node, OMX_U32 port_index,
                            const sp<GraphicBuffer>& graphicBuffer, buffer_id* buffer) override;
  status_t allocateBuffer(node_id node, OMX_U32 port_index, size_t size, buffer_id* buffer,
                          void** buffer_data) override;
  status_t allocateBufferWithBackup(node_id node, OMX_U32 port_index, const sp<IMemory>& params,
                                    buffer_id* buffer) override;
  status_t freeBuffer(node_id node, OMX_U32 port_index, buffer_id buffer) override;
  status_t fillBuffer(node_id node, buffer_id buffer) override;
  status_t emptyBuffer(node_id node, buffer_id buffer, OMX_U32 range_offset,
                       OMX_U32 range_length, OMX_U32 flags, OMX_TICKS timestamp) override;
  status_t getExtensionIndex(node_id node, const char* parameter_name,
                             OMX_INDEXTYPE* index) override;
  sp<IOMXRenderer> createRenderer(const sp<ANativeWindow>& window, const char* componentName,
                                  OMX_COLOR_FORMATTYPE colorFormat, size_t encodedWidth,
                                  size_t encodedHeight, size_t displayWidth, size_t displayHeight,
                                  int32_t rotationDegrees) override;

  // Stand-in helpers.
  // The server process died: every later call answers DEAD_OBJECT, the
  // nodes' components stop at once and deliver nothing more, the nodes are
  // cleaned up on the reaper thread, and the binders of this service and
  // its renderers tell their death recipients. Must not be called with a
  // component's lock held.
  void die();
  bool isDead() const { return mDead.load(); }
  void addRenderer(OmxRenderer* renderer);
  void removeRenderer(OmxRenderer* renderer);
  int injectEvent(uint32_t event, uint32_t data1, uint32_t data2);
  int liveNodeCount();
  // Memory and last fill time of an output buffer of any node; the node,
  // which keeps the memory while the caller holds it, or null.
  std::shared_ptr<OmxNode> bufferContents(buffer_id buffer, const uint8_t** data, size_t* size,
                                          int64_t* timestampUs);

 private:
  // The node of a call, or null: a dead service (DEAD_OBJECT, *status)
  // or an unknown node (NAME_NOT_FOUND). Counts the call for the death
  // switch, which may kill the server right here.
  std::shared_ptr<OmxNode> find(node_id node, status_t* status);
  // Entry of every call: false (the service is dead) after counting it.
  bool enter();

  const int mGeneration;
  std::atomic<bool> mDead{false};
  std::mutex mLock;
  std::map<node_id, std::shared_ptr<OmxNode>> mNodes;
  std::set<OmxRenderer*> mRenderers;
};

}  // namespace android

#endif
