#ifndef PLATFORM_MEDIA_SRC_MEDIA_OMXSERVICE_H
#define PLATFORM_MEDIA_SRC_MEDIA_OMXSERVICE_H

// The media server's IOMX: lists the components, allocates nodes of the
// emulated H.264 decoder and routes every call to its node.

#include <map>
#include <memory>
#include <mutex>

#include <media/IOMX.h>

namespace android {

class OmxNode;

class OmxService : public BnInterface<IOMX> {
 public:
  static sp<OmxService> instance();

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
  int injectEvent(uint32_t event, uint32_t data1, uint32_t data2);
  int liveNodeCount();
  // Memory and last fill time of an output buffer of any node.
  bool bufferContents(buffer_id buffer, const uint8_t** data, size_t* size, int64_t* timestampUs);

 private:
  OmxService() {}
  std::shared_ptr<OmxNode> find(node_id node);

  std::mutex mLock;
  std::map<node_id, std::shared_ptr<OmxNode>> mNodes;
  uintptr_t mNextNode = 1;
};

}  // namespace android

#endif
