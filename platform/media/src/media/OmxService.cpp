/*
 * Serves the IOMX calls of one media-server generation. Nearly every call first passes enter(),
 * which may fire the call-count death switch and says whether this service is dead. It then looks
 * up the node under mLock and works on a shared_ptr copy, so a node freed or killed meanwhile
 * lives until the call returns. die() marks the service dead once, empties the node and renderer
 * tables, halts the nodes and hands them to the reaper thread. Fault switches are checked where a
 * refusal or a death is simulated, and counters are bumped only on success.
 */
#include "media/OmxService.h"

#include <string.h>

#include <chrono>
#include <thread>
#include <vector>

#include <android/log.h>

#include "media/AvcComponent.h"
#include "media/FaultState.h"
#include "media/OmxNode.h"
#include "media/MediaPlayerService.h"
#include "media/OmxRenderer.h"
#include "media/ServerReaper.h"

#define TAG "OMX"

namespace android {

namespace {

// What the handset lists; only the H.264 decoder can be allocated here.
struct Listed {
  const char* name;
  const char* role;
};
// listNodes reports all four entries, but allocateNode accepts only AvcComponent::kName.
const Listed kComponents[] = {
    {"OMX.vndr.video.decoder.mpeg4", "video_decoder.mpeg4"},
    {AvcComponent::kName, "video_decoder.avc"},
    {"OMX.vndr.video.encoder.avc", "video_encoder.avc"},
    {"OMX.google.aac.decoder", "audio_decoder.aac"},
};

// Node ids are unique in the process, across server restarts.
std::atomic<uintptr_t> g_nextNode{1};

// Drops dead nodes on the reaper thread once no call uses them any more, so
// their threads are never joined on a client's thread (which may be the
// one a delivery waits for).
void ReapNodes(std::vector<std::shared_ptr<OmxNode>> nodes) {
  // The vector moves into a shared_ptr, so the lambda given to ReapLater holds it by pointer.
  auto doomed = std::make_shared<std::vector<std::shared_ptr<OmxNode>>>(std::move(nodes));
  ReapLater([doomed] {
    for (std::shared_ptr<OmxNode>& n : *doomed) {
      while (n.use_count() > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      n.reset();
    }
  });
}

}  // namespace

OmxService::OmxService(int generation) : mGeneration(generation) {}

bool OmxService::enter() {
  // The switch is checked only while alive. If it fires, KillMediaServer(mGeneration) runs die()
  // on this service, so the second load sees true and the caller returns DEAD_OBJECT.
  if (!mDead.load() && DeathDueAtCall()) KillMediaServer(mGeneration);
  return !mDead.load();
}

void OmxService::die() {
  // exchange makes a second die() return at once, whichever thread calls it.
  if (mDead.exchange(true)) return;
  std::vector<std::shared_ptr<OmxNode>> nodes;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto& kv : mNodes) nodes.push_back(kv.second);
    mNodes.clear();
    // Told under the lock: a renderer going away meanwhile waits for it.
    for (OmxRenderer* r : mRenderers) r->sendObituary();
    mRenderers.clear();
  }
  // Halted after mLock is released. The local vector keeps the nodes alive until ReapNodes takes
  // them.
  for (auto& n : nodes) n->halt();
  __android_log_print(ANDROID_LOG_WARN, TAG, "OMX service of generation %d died with %zu node(s)",
                      mGeneration, nodes.size());
  ReapNodes(std::move(nodes));
  // The service's own obituary goes out last, after its nodes can post nothing more.
  sendObituary();
}

void OmxService::addRenderer(OmxRenderer* renderer) {
  std::lock_guard<std::mutex> lock(mLock);
  // die() sets mDead before taking mLock. So a renderer added concurrently is either inserted
  // before die() takes the lock, and then told there, or sees the flag here and is told at once.
  if (mDead.load()) {
    renderer->sendObituary();
    return;
  }
  mRenderers.insert(renderer);
}

void OmxService::removeRenderer(OmxRenderer* renderer) {
  std::lock_guard<std::mutex> lock(mLock);
  mRenderers.erase(renderer);
}

// Every caller counts as local, whatever its pid.
bool OmxService::livesLocally(pid_t) { return true; }

status_t OmxService::listNodes(List<ComponentInfo>* list) {
  if (!enter()) return DEAD_OBJECT;
  if (!list) return BAD_VALUE;
  list->clear();
  bool hide = Faults().hideComponent;
  for (const Listed& c : kComponents) {
    // hideComponent drops only the H.264 decoder from the list.
    if (hide && strcmp(c.name, AvcComponent::kName) == 0) continue;
    ComponentInfo info;
    info.mName = c.name;
    info.mRoles.push_back(String8(c.role));
    list->push_back(info);
  }
  return OK;
}

status_t OmxService::allocateNode(const char* name, const sp<IOMXObserver>& observer,
                                  node_id* node) {
  if (!enter()) return DEAD_OBJECT;
  if (!node) return BAD_VALUE;
  *node = nullptr;
  // Checked after the null out-pointer test but before the name, the observer and the other
  // switches.
  if (DeathDueAtAllocateNode()) {
    KillMediaServer(mGeneration);
    return DEAD_OBJECT;
  }
  media_testing::MediaFaults f = Faults();
  // *node is already null, so every failure below leaves the client with no id.
  if (!name || observer == nullptr) return BAD_VALUE;
  if (f.allocateNodeFails) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "allocateNode %s: refused (fault)", name);
    return UNKNOWN_ERROR;
  }
  if (strcmp(name, AvcComponent::kName) != 0 || f.hideComponent) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "allocateNode: no component %s", name);
    return NAME_NOT_FOUND;
  }
  // The counter's value is cast to a pointer. It is used only as a map key and a message field,
  // never dereferenced.
  node_id id = reinterpret_cast<node_id>(g_nextNode++);
  auto created = std::make_shared<OmxNode>(id, observer, mGeneration);
  std::lock_guard<std::mutex> lock(mLock);
  // Read again under mLock: either the flag is seen here, or the node is already in mNodes when
  // die() empties it, so no node escapes the halt.
  if (mDead.load()) {  // died meanwhile: the node goes with it
    created->halt();
    ReapNodes({created});
    return DEAD_OBJECT;
  }
  mNodes[id] = created;
  Counters().nodesAllocated++;
  *node = id;
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "allocated node %p for %s", id, name);
  return OK;
}

status_t OmxService::freeNode(node_id node) {
  if (!enter()) return DEAD_OBJECT;
  std::shared_ptr<OmxNode> n;
  {
    std::lock_guard<std::mutex> lock(mLock);
    if (mDead.load()) return DEAD_OBJECT;
    auto it = mNodes.find(node);
    if (it == mNodes.end()) return NAME_NOT_FOUND;
    n = it->second;
    mNodes.erase(it);
  }
  Counters().nodesFreed++;
  // Deliveries end before this returns, even if another call still holds the node and keeps it
  // alive.
  n->stopDeliveries();
  n.reset();  // the node goes with the last call still using it
  return OK;
}

std::shared_ptr<OmxNode> OmxService::find(node_id node, status_t* status) {
  *status = DEAD_OBJECT;
  if (!enter()) return nullptr;
  std::lock_guard<std::mutex> lock(mLock);
  if (mDead.load()) return nullptr;
  auto it = mNodes.find(node);
  if (it == mNodes.end()) {
    *status = NAME_NOT_FOUND;
    return nullptr;
  }
  *status = OK;
  return it->second;
}

status_t OmxService::sendCommand(node_id node, OMX_COMMANDTYPE cmd, OMX_S32 param) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  Counters().commands++;
  media_testing::MediaFaults f = Faults();
  // A refusal still counts in Counters().commands, which was bumped above. refuseCommandParam of
  // -1 matches any parameter.
  if (f.refuseCommand == (int)cmd && (f.refuseCommandParam == -1 || f.refuseCommandParam == param)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "sendCommand(%d, %ld) refused (fault)", (int)cmd,
                        (long)param);
    return UNKNOWN_ERROR;
  }
  if (DeathDueAtCommand((int)cmd, (long)param)) {
    // Taken, and the server dies before carrying it out.
    __android_log_print(ANDROID_LOG_WARN, TAG, "sendCommand(%d, %ld): the server dies (fault)",
                        (int)cmd, (long)param);
    KillMediaServer(mGeneration);
    return OK;
  }
  return StatusFromOmxError(n->component()->sendCommand(cmd, (OMX_U32)param), "sendCommand");
}

status_t OmxService::getParameter(node_id node, OMX_INDEXTYPE index, void* params, size_t size) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return StatusFromOmxError(n->component()->getParameter(index, params, size), "getParameter");
}

status_t OmxService::setParameter(node_id node, OMX_INDEXTYPE index, const void* params,
                                  size_t size) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return StatusFromOmxError(n->component()->setParameter(index, params, size), "setParameter");
}

status_t OmxService::getConfig(node_id node, OMX_INDEXTYPE index, void* params, size_t size) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return StatusFromOmxError(n->component()->getConfig(index, params, size), "getConfig");
}

status_t OmxService::setConfig(node_id node, OMX_INDEXTYPE index, const void* params,
                               size_t size) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return StatusFromOmxError(n->component()->setConfig(index, params, size), "setConfig");
}

status_t OmxService::getState(node_id node, OMX_STATETYPE* state) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  if (!state) return BAD_VALUE;
  *state = n->component()->state();
  return OK;
}

status_t OmxService::storeMetaDataInBuffers(node_id node, OMX_U32, OMX_BOOL) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  // Always unsupported, but only after the node lookup, so an unknown node still gives
  // NAME_NOT_FOUND.
  return StatusFromOmxError(OMX_ErrorUnsupportedIndex, "storeMetaDataInBuffers");
}

status_t OmxService::enableGraphicBuffers(node_id node, OMX_U32 port_index, OMX_BOOL enable) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return StatusFromOmxError(n->component()->enableGraphicBuffers(port_index, enable == OMX_TRUE),
                            "enableGraphicBuffers");
}

status_t OmxService::getGraphicBufferUsage(node_id node, OMX_U32 port_index, OMX_U32* usage) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  if (!usage) return BAD_VALUE;
  return StatusFromOmxError(n->component()->getGraphicBufferUsage(port_index, usage),
                            "getGraphicBufferUsage");
}

status_t OmxService::useBuffer(node_id node, OMX_U32 port_index, const sp<IMemory>& params,
                               buffer_id* buffer) {
  // A null out-pointer is rejected before enter(), so it neither advances the call-count death
  // switch nor reports a dead service.
  if (!buffer) return BAD_VALUE;
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return n->useBuffer(port_index, params, buffer);
}

status_t OmxService::useGraphicBuffer(node_id node, OMX_U32 port_index,
                                      const sp<GraphicBuffer>& graphicBuffer, buffer_id* buffer) {
  if (!buffer) return BAD_VALUE;
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return n->useGraphicBuffer(port_index, graphicBuffer, buffer);
}

status_t OmxService::allocateBuffer(node_id node, OMX_U32 port_index, size_t size,
                                    buffer_id* buffer, void** buffer_data) {
  if (!buffer) return BAD_VALUE;
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return n->allocateBuffer(port_index, size, buffer, buffer_data);
}

status_t OmxService::allocateBufferWithBackup(node_id node, OMX_U32 port_index,
                                              const sp<IMemory>& params, buffer_id* buffer) {
  if (!buffer) return BAD_VALUE;
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return n->allocateBufferWithBackup(port_index, params, buffer);
}

status_t OmxService::freeBuffer(node_id node, OMX_U32 port_index, buffer_id buffer) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  return n->freeBuffer(port_index, buffer);
}

status_t OmxService::fillBuffer(node_id node, buffer_id buffer) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  // The switch is consulted before the buffer is checked. A call that passes the switch but fails
  // with BAD_VALUE below has still used up one accepted slot.
  if (RefuseNextFillBuffer()) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "fillBuffer refused (fault)");
    return UNKNOWN_ERROR;
  }
  status_t st = n->fillBuffer(buffer);
  // Only successful calls are counted.
  if (st == OK) Counters().fillBufferCalls++;
  return st;
}

status_t OmxService::emptyBuffer(node_id node, buffer_id buffer, OMX_U32 range_offset,
                                 OMX_U32 range_length, OMX_U32 flags, OMX_TICKS timestamp) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  if (RefuseNextEmptyBuffer()) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "emptyBuffer refused (fault)");
    return UNKNOWN_ERROR;
  }
  status_t st = n->emptyBuffer(buffer, range_offset, range_length, flags, timestamp);
  if (st == OK) Counters().emptyBufferCalls++;
  // Fires only after an accepted end-of-stream buffer. The client still receives OK although the
  // server is killed.
  if (st == OK && (flags & OMX_BUFFERFLAG_EOS) != 0 && DeathDueAtEndOfInput()) {
    KillMediaServer(mGeneration);
  }
  return st;
}

status_t OmxService::getExtensionIndex(node_id node, const char* parameter_name,
                                       OMX_INDEXTYPE* index) {
  status_t status;
  std::shared_ptr<OmxNode> n = find(node, &status);
  if (!n) return status;
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "no extension %s",
                      parameter_name ? parameter_name : "(null)");
  // A non-null index is set to OMX_IndexMax even though the call fails.
  if (index) *index = OMX_IndexMax;
  return StatusFromOmxError(OMX_ErrorUnsupportedIndex, "getExtensionIndex");
}

sp<IOMXRenderer> OmxService::createRenderer(const sp<ANativeWindow>& window,
                                            const char* componentName,
                                            OMX_COLOR_FORMATTYPE colorFormat, size_t encodedWidth,
                                            size_t encodedHeight, size_t displayWidth,
                                            size_t displayHeight, int32_t rotationDegrees) {
  // A null window gives no renderer, but the call still passes through enter() and its death
  // switch.
  if (!enter() || window == nullptr) return nullptr;
  return OmxRenderer::Create(this, window, componentName, colorFormat, encodedWidth, encodedHeight,
                             displayWidth, displayHeight, rotationDegrees);
}

int OmxService::injectEvent(uint32_t event, uint32_t data1, uint32_t data2) {
  // Skips enter(), so it neither counts toward nor triggers the death switch. On a dead service
  // mNodes is empty and 0 is returned.
  std::vector<std::shared_ptr<OmxNode>> nodes;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto& kv : mNodes) nodes.push_back(kv.second);
  }
  // Events go to the components outside mLock, and the copies keep each node alive meanwhile.
  for (auto& n : nodes) n->component()->sendEvent((OMX_EVENTTYPE)event, data1, data2);
  return (int)nodes.size();
}

int OmxService::liveNodeCount() {
  std::lock_guard<std::mutex> lock(mLock);
  return (int)mNodes.size();
}

std::shared_ptr<OmxNode> OmxService::bufferContents(buffer_id buffer, const uint8_t** data,
                                                    size_t* size, int64_t* timestampUs) {
  std::vector<std::shared_ptr<OmxNode>> nodes;
  {
    std::lock_guard<std::mutex> lock(mLock);
    for (auto& kv : mNodes) nodes.push_back(kv.second);
  }
  // The first node that has this header registered answers. Null tells the renderer the buffer is
  // unknown.
  for (auto& n : nodes) {
    if (n->bufferContents(buffer, data, size, timestampUs)) return n;
  }
  return nullptr;
}

}  // namespace android
