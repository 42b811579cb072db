#ifndef PLATFORM_MEDIA_IOMX_H
#define PLATFORM_MEDIA_IOMX_H

// IOMX: the media server's OpenMAX IL service. A client lists the
// components, allocates a node (one component instance) with an observer,
// configures it through OMX parameters, lends or asks for buffers and moves
// data with emptyBuffer/fillBuffer. The component answers through
// IOMXObserver::onMessage on a binder thread of the client process, one
// message at a time and in the order the component produced them.
//
// Status results are 0 (OK) or a negative platform status; an OMX error from
// the component becomes UNKNOWN_ERROR, an unknown node or buffer
// NAME_NOT_FOUND or BAD_VALUE.

#include <jni.h>

#include <OMX_Component.h>
#include <OMX_Core.h>
#include <OMX_IVCommon.h>
#include <OMX_Index.h>
#include <OMX_Types.h>
#include <OMX_Video.h>
#include <OMX_VendorExt.h>

#include <binder/IInterface.h>
#include <binder/IMemory.h>
#include <utils/Errors.h>
#include <utils/List.h>
#include <utils/String8.h>

struct ANativeWindow;

namespace android {

class GraphicBuffer;
class IOMXObserver;
class IOMXRenderer;

class IOMX : public IInterface {
 public:
  DECLARE_META_INTERFACE(OMX)

  typedef void* buffer_id;
  typedef void* node_id;

  struct ComponentInfo {
    String8 mName;
    List<String8> mRoles;
  };

  // True when the service runs in this process (always, in the stand-in).
  virtual bool livesLocally(pid_t pid) = 0;

  virtual status_t listNodes(List<ComponentInfo>* list) = 0;
  virtual status_t allocateNode(const char* name, const sp<IOMXObserver>& observer,
                                node_id* node) = 0;
  virtual status_t freeNode(node_id node) = 0;

  virtual status_t sendCommand(node_id node, OMX_COMMANDTYPE cmd, OMX_S32 param) = 0;
  // `params` starts with the structure's nSize; `size` is the caller's buffer.
  virtual status_t getParameter(node_id node, OMX_INDEXTYPE index, void* params,
                                size_t size) = 0;
  virtual status_t setParameter(node_id node, OMX_INDEXTYPE index, const void* params,
                                size_t size) = 0;
  virtual status_t getConfig(node_id node, OMX_INDEXTYPE index, void* params, size_t size) = 0;
  virtual status_t setConfig(node_id node, OMX_INDEXTYPE index, const void* params,
                             size_t size) = 0;
  virtual status_t getState(node_id node, OMX_STATETYPE* state) = 0;

  virtual status_t storeMetaDataInBuffers(node_id node, OMX_U32 port_index, OMX_BOOL enable) = 0;
  virtual status_t enableGraphicBuffers(node_id node, OMX_U32 port_index, OMX_BOOL enable) = 0;
  virtual status_t getGraphicBufferUsage(node_id node, OMX_U32 port_index, OMX_U32* usage) = 0;

  // The component works directly in the caller's shared memory.
  virtual status_t useBuffer(node_id node, OMX_U32 port_index, const sp<IMemory>& params,
                             buffer_id* buffer) = 0;
  // The component works directly in a window's graphic buffer.
  virtual status_t useGraphicBuffer(node_id node, OMX_U32 port_index,
                                    const sp<GraphicBuffer>& graphicBuffer,
                                    buffer_id* buffer) = 0;
  // The component allocates; *buffer_data is where the bytes are.
  virtual status_t allocateBuffer(node_id node, OMX_U32 port_index, size_t size,
                                  buffer_id* buffer, void** buffer_data) = 0;
  // The component allocates its own buffer and copies between it and the
  // caller's memory: input when the buffer is emptied, output when filled.
  virtual status_t allocateBufferWithBackup(node_id node, OMX_U32 port_index,
                                            const sp<IMemory>& params, buffer_id* buffer) = 0;
  virtual status_t freeBuffer(node_id node, OMX_U32 port_index, buffer_id buffer) = 0;

  virtual status_t fillBuffer(node_id node, buffer_id buffer) = 0;
  virtual status_t emptyBuffer(node_id node, buffer_id buffer, OMX_U32 range_offset,
                               OMX_U32 range_length, OMX_U32 flags, OMX_TICKS timestamp) = 0;

  virtual status_t getExtensionIndex(node_id node, const char* parameter_name,
                                     OMX_INDEXTYPE* index) = 0;

  // A renderer that shows decoded buffers of `componentName` on a window.
  virtual sp<IOMXRenderer> createRenderer(const sp<ANativeWindow>& window,
                                          const char* componentName,
                                          OMX_COLOR_FORMATTYPE colorFormat, size_t encodedWidth,
                                          size_t encodedHeight, size_t displayWidth,
                                          size_t displayHeight, int32_t rotationDegrees) = 0;

  // The same on the window behind a Java android.view.Surface; null when the
  // surface has no window.
  sp<IOMXRenderer> createRendererFromJavaSurface(JNIEnv* env, jobject javaSurface,
                                                 const char* componentName,
                                                 OMX_COLOR_FORMATTYPE colorFormat,
                                                 size_t encodedWidth, size_t encodedHeight,
                                                 size_t displayWidth, size_t displayHeight,
                                                 int32_t rotationDegrees);
};

struct omx_message {
  enum { EVENT, EMPTY_BUFFER_DONE, FILL_BUFFER_DONE } type;

  IOMX::node_id node;

  union {
    // if type == EVENT
    struct {
      OMX_EVENTTYPE event;
      OMX_U32 data1;
      OMX_U32 data2;
    } event_data;

    // if type == EMPTY_BUFFER_DONE
    struct {
      IOMX::buffer_id buffer;
    } buffer_data;

    // if type == FILL_BUFFER_DONE
    struct {
      IOMX::buffer_id buffer;
      OMX_U32 range_offset;
      OMX_U32 range_length;
      OMX_U32 flags;
      OMX_TICKS timestamp;
      OMX_PTR platform_private;
      OMX_PTR data_ptr;
    } extended_buffer_data;
  } u;
};

// Receives a node's messages (events, empty- and fill-buffer-done).
class IOMXObserver : public IInterface {
 public:
  DECLARE_META_INTERFACE(OMXObserver)

  virtual void onMessage(const omx_message& msg) = 0;
};

class BnOMXObserver : public BnInterface<IOMXObserver> {};

// Shows decoded frames; render() displays the current contents of a buffer.
class IOMXRenderer : public IInterface {
 public:
  DECLARE_META_INTERFACE(OMXRenderer)

  virtual void render(IOMX::buffer_id buffer) = 0;
};

class BnOMXRenderer : public BnInterface<IOMXRenderer> {};

}  // namespace android

#endif
