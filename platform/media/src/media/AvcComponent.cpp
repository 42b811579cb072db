/*
 * Implements a two-port AVC decoder component with an OpenMAX IL interface. Client calls and a
 * worker thread running threadLoop, started in the constructor, share every field under mLock, and
 * mWake is notified whenever the thread may have new work. Commands, parameters, buffer
 * registration and emptyThisBuffer/fillThisBuffer update state or queue headers in
 * mInputQueue/mOutputQueue. Loaded↔Idle changes and port disable/enable only record mTargetState
 * or a pending flag, and checkTransitions completes them as buffers are registered or freed. The
 * methods in this file call the client callbacks with mLock held, and fault settings from Faults()
 * can make chosen calls fail or change reported values.
 */
#include "media/AvcComponent.h"

#include <string.h>

#include <android/log.h>

#include "media/AvcBufferExtra.h"
#include "media/FaultState.h"

#define TAG "OMX.vndr.avc"

namespace android {

namespace {

// Accepts a block only when the pointer is non-null and both the caller's size and the block's own
// nSize cover T. For example, size equal to sizeof(T) with nSize one byte short is refused. The
// null test runs first, so nSize is never read through a null pointer.
template <typename T>
bool SizeOk(const void* params, size_t size) {
  return params && size >= sizeof(T) && static_cast<const T*>(params)->nSize >= sizeof(T);
}

// Used only in log messages; any value outside the six named states prints as "?".
const char* StateName(OMX_STATETYPE s) {
  switch (s) {
    case OMX_StateLoaded:
      return "Loaded";
    case OMX_StateIdle:
      return "Idle";
    case OMX_StateExecuting:
      return "Executing";
    case OMX_StatePause:
      return "Pause";
    case OMX_StateWaitForResources:
      return "WaitForResources";
    case OMX_StateInvalid:
      return "Invalid";
    default:
      return "?";
  }
}

}  // namespace

const char AvcComponent::kName[] = "OMX.vndr.video.decoder.avc";

AvcComponent::AvcComponent(ComponentCallbacks* callbacks)
    : mCallbacks(callbacks), mEngine(DecodeEngine::Create()) {
  // A single snapshot of the fault settings supplies the buffer counts for both port definitions.
  media_testing::MediaFaults f = Faults();
  InitInputPortDefinition(&mPorts[kInputPort].def, f.inputBufferCountActual);
  InitOutputPortDefinition(&mPorts[kOutputPort].def, 320, 240, f.outputBufferCountActual,
                           f.outputBufferCountMin);
  // Zeroing first leaves nLeft, nTop and the minor version at 0, so the crop starts as the full
  // 320x240 frame.
  memset(&mCrop, 0, sizeof(mCrop));
  mCrop.nSize = sizeof(mCrop);
  mCrop.nVersion.s.nVersionMajor = 1;
  mCrop.nPortIndex = kOutputPort;
  mCrop.nWidth = 320;
  mCrop.nHeight = 240;
  // The worker starts last, after the ports and crop are set up, because from here on it shares
  // those fields under mLock.
  mThread = std::thread(&AvcComponent::threadLoop, this);
}

AvcComponent::~AvcComponent() {
  {
    // mQuit is set and notified under the lock so the worker cannot miss the wake-up between
    // checking and waiting.
    std::lock_guard<std::mutex> lock(mLock);
    mQuit = true;
    mWake.notify_all();
  }
  // The join comes before the headers are freed, so no thread is running while they are deleted.
  mThread.join();
  for (Port& p : mPorts) {
    // freeHeader frees pBuffer only for memory the component allocated; client-supplied memory is
    // left alone.
    for (OMX_BUFFERHEADERTYPE* h : p.buffers) freeHeader(h);
    p.buffers.clear();
  }
}

// ---- commands ----

OMX_ERRORTYPE AvcComponent::sendCommand(OMX_COMMANDTYPE cmd, OMX_U32 param) {
  std::lock_guard<std::mutex> lock(mLock);
  // Once Invalid, every command is refused.
  if (mState == OMX_StateInvalid) return OMX_ErrorInvalidState;
  switch (cmd) {
    case OMX_CommandStateSet:
      // This only bounds the value to the OMX_STATETYPE range. Targets the component does not
      // support, such as Pause, pass here and fail in changeState as an error event, while this
      // call still returns OMX_ErrorNone.
      if (param < OMX_StateInvalid || param > OMX_StateWaitForResources) {
        return OMX_ErrorBadParameter;
      }
      changeState((OMX_STATETYPE)param);
      break;
    case OMX_CommandPortDisable:
    case OMX_CommandPortEnable:
    case OMX_CommandFlush:
      if (param != kInputPort && param != kOutputPort && param != OMX_ALL) {
        return OMX_ErrorBadPortIndex;
      }
      // Handles one port or, for OMX_ALL, each port in index order, so a flush of OMX_ALL sends
      // two CmdComplete events, one per port.
      for (OMX_U32 port = 0; port < kPortCount; port++) {
        if (param != OMX_ALL && param != port) continue;
        if (cmd == OMX_CommandPortDisable) disablePort(port);
        if (cmd == OMX_CommandPortEnable) enablePort(port);
        if (cmd == OMX_CommandFlush) flushPort(port);
      }
      break;
    case OMX_CommandMarkBuffer:
      return OMX_ErrorUnsupportedSetting;
    default:
      return OMX_ErrorBadParameter;
  }
  // Wakes the worker after any accepted command so it sees the new state or pending flags.
  mWake.notify_all();
  return OMX_ErrorNone;
}

// Failures are reported as OMX_EventError events rather than return codes, because sendCommand has
// already accepted the command.
void AvcComponent::changeState(OMX_STATETYPE target) {
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "state %s -> %s requested", StateName(mState),
                      StateName(target));
  // While a Loaded↔Idle change is waiting for buffers, mTargetState differs from mState, and any
  // second request fails.
  if (mTargetState != mState) {  // another change still under way
    event(OMX_EventError, (OMX_U32)OMX_ErrorIncorrectStateTransition, 0);
    return;
  }
  if (target == mState) {
    event(OMX_EventError, (OMX_U32)OMX_ErrorSameState, 0);
    return;
  }
  // Invalid takes effect at once and cannot be left, since sendCommand refuses every later
  // command.
  if (target == OMX_StateInvalid) {
    mState = mTargetState = OMX_StateInvalid;
    event(OMX_EventError, (OMX_U32)OMX_ErrorInvalidState, 0);
    return;
  }
  if (mState == OMX_StateLoaded && target == OMX_StateIdle) {
    mTargetState = OMX_StateIdle;  // completes once the enabled ports are populated
    checkTransitions();
  } else if (mState == OMX_StateIdle && target == OMX_StateLoaded) {
    mTargetState = OMX_StateLoaded;  // completes once every buffer is freed
    checkTransitions();
  } else if (mState == OMX_StateIdle && target == OMX_StateExecuting) {
    // Idle to Executing needs no buffers and completes immediately.
    mState = mTargetState = OMX_StateExecuting;
    event(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateExecuting);
  } else if (mState == OMX_StateExecuting && target == OMX_StateIdle) {
    // Queued buffers go back to the client before the stream is reset and the state is reported,
    // so the client owns all of them when it sees Idle.
    returnBuffers(kInputPort);
    returnBuffers(kOutputPort);
    resetStream();
    mState = mTargetState = OMX_StateIdle;
    event(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateIdle);
  } else {
    event(OMX_EventError, (OMX_U32)OMX_ErrorIncorrectStateTransition, 0);
  }
}

void AvcComponent::disablePort(OMX_U32 port) {
  Port& p = mPorts[port];
  p.enablePending = false;
  // Clearing mCropUnread means pictures no longer wait for a crop read that cannot come while the
  // port is being renewed.
  if (port == kOutputPort) mCropUnread = false;  // the client renews the port
  if (p.def.bEnabled) {
    p.def.bEnabled = OMX_FALSE;
    // With the holdOutputOnDisable fault, queued output buffers stay with the component, and the
    // disable cannot finish until they are freed.
    if (port != kOutputPort || !Faults().holdOutputOnDisable) returnBuffers(port);
    // Every registered buffer counts, whether queued or held by the client. Completion comes later
    // from checkTransitions, after freeBuffer removes the last one.
    if (!p.buffers.empty()) {
      p.disablePending = true;  // completes when the last buffer is freed
      return;
    }
  }
  // A port that is already disabled, or has no buffers, completes at once.
  event(OMX_EventCmdComplete, OMX_CommandPortDisable, port);
}

void AvcComponent::enablePort(OMX_U32 port) {
  Port& p = mPorts[port];
  // The port stays disabled and the error event names the port.
  if (p.disablePending) {  // enabling before the disable finished
    event(OMX_EventError, (OMX_U32)OMX_ErrorIncorrectStateOperation, port);
    return;
  }
  p.def.bEnabled = OMX_TRUE;
  // When the component is steadily Loaded, checkTransitions completes this at once. Otherwise it
  // waits until nBufferCountActual buffers are registered.
  p.enablePending = true;  // in Idle/Executing completes once populated
  checkTransitions();
}

void AvcComponent::flushPort(OMX_U32 port) {
  returnBuffers(port);
  // An input flush keeps parameter sets: resetStream(true) only raises a kEngineKeep restart to
  // kEngineFlush. An output flush drops pending pictures without resetting the stream.
  if (port == kInputPort) resetStream(true);
  if (port == kOutputPort) mPictures.clear();
  event(OMX_EventCmdComplete, OMX_CommandFlush, port);
}

// Runs after every change to the buffer lists, target state or pending flags, and completes
// whatever those changes now allow.
void AvcComponent::checkTransitions() {
  if (mState == OMX_StateLoaded && mTargetState == OMX_StateIdle) {
    bool ready = true;
    for (const Port& p : mPorts) {
      // Disabled ports do not hold up the move to Idle.
      if (p.def.bEnabled && !isPopulated(p)) ready = false;
    }
    if (ready) {
      mState = OMX_StateIdle;
      event(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateIdle);
    }
  }
  if (mState == OMX_StateIdle && mTargetState == OMX_StateLoaded) {
    // Both ports must be empty, whether they are enabled or not.
    bool empty = mPorts[kInputPort].buffers.empty() && mPorts[kOutputPort].buffers.empty();
    if (empty) {
      mState = OMX_StateLoaded;
      event(OMX_EventCmdComplete, OMX_CommandStateSet, OMX_StateLoaded);
    }
  }
  for (OMX_U32 port = 0; port < kPortCount; port++) {
    Port& p = mPorts[port];
    if (p.disablePending && p.buffers.empty()) {
      p.disablePending = false;
      event(OMX_EventCmdComplete, OMX_CommandPortDisable, port);
    }
    // In a steady Loaded state, an enable completes with no buffers, because buffers are
    // registered later during Loaded to Idle.
    bool loaded = mState == OMX_StateLoaded && mTargetState == OMX_StateLoaded;
    if (p.enablePending && (loaded || isPopulated(p))) {
      p.enablePending = false;
      // Finishing the output enable ends the wait for reconfiguration, and the worker is woken so
      // it can resume output.
      if (port == kOutputPort) mAwaitingReconfig = false;
      event(OMX_EventCmdComplete, OMX_CommandPortEnable, port);
      mWake.notify_all();
    }
  }
}

void AvcComponent::returnBuffers(OMX_U32 port) {
  // Only headers currently queued with the component are returned; buffers the client already
  // holds are unaffected.
  std::deque<OMX_BUFFERHEADERTYPE*>& queue = port == kInputPort ? mInputQueue : mOutputQueue;
  while (!queue.empty()) {
    OMX_BUFFERHEADERTYPE* h = queue.front();
    queue.pop_front();
    ExtraOf(h)->withComponent = false;
    if (port == kInputPort) {
      mCallbacks->onEmptyBufferDone(h);
    } else {
      // Output headers are emptied before they go back, so the client sees no data. Input headers
      // go back with their fields unchanged.
      h->nOffset = 0;
      h->nFilledLen = 0;
      h->nFlags = 0;
      mCallbacks->onFillBufferDone(h);
    }
  }
}

void AvcComponent::resetStream(bool keepParameterSets) {
  mStopped = false;  // a stream stopped by an error may start afresh
  mPictures.clear();
  mInputEos = false;
  mOutputEosSent = false;
  mAwaitingReconfig = false;
  mCropUnread = false;
  // The engine restart only escalates. A false argument always asks for a reset, while true turns
  // kEngineKeep into kEngineFlush and leaves a pending reset in place.
  if (!keepParameterSets) {
    mEngineRestart = kEngineReset;
  } else if (mEngineRestart == kEngineKeep) {
    mEngineRestart = kEngineFlush;
  }
  // Any mGeneration value recorded before this call no longer matches after it.
  mGeneration++;
}

// Does not lock; it relies on its caller holding mLock, and sendEvent is the locking wrapper for
// outside callers.
void AvcComponent::event(OMX_EVENTTYPE e, OMX_U32 d1, OMX_U32 d2) {
  if (e == OMX_EventPortSettingsChanged) Counters().portSettingsChanged++;
  __android_log_print(ANDROID_LOG_DEBUG, TAG, "event %d (0x%lx, 0x%lx)", (int)e, (unsigned long)d1,
                      (unsigned long)d2);
  mCallbacks->onEvent(e, d1, d2);
}

void AvcComponent::halt() {
  std::lock_guard<std::mutex> lock(mLock);
  mHalted = true;
  mWake.notify_all();
}

void AvcComponent::sendEvent(OMX_EVENTTYPE e, OMX_U32 d1, OMX_U32 d2) {
  std::lock_guard<std::mutex> lock(mLock);
  event(e, d1, d2);
}

OMX_STATETYPE AvcComponent::state() {
  std::lock_guard<std::mutex> lock(mLock);
  return mState;
}

// ---- parameters ----

OMX_ERRORTYPE AvcComponent::getParameter(OMX_INDEXTYPE index, void* params, size_t size) {
  std::lock_guard<std::mutex> lock(mLock);
  media_testing::MediaFaults f = Faults();
  switch ((int)index) {
    case OMX_IndexParamPortDefinition: {
      if (!SizeOk<OMX_PARAM_PORTDEFINITIONTYPE>(params, size)) return OMX_ErrorBadParameter;
      auto* def = static_cast<OMX_PARAM_PORTDEFINITIONTYPE*>(params);
      if (def->nPortIndex >= kPortCount) return OMX_ErrorBadPortIndex;
      if ((int)def->nPortIndex == f.failGetPortDefinitionPort) return OMX_ErrorHardware;
      Port& p = mPorts[def->nPortIndex];
      // bPopulated is refreshed from the current buffer count before the definition is copied out.
      p.def.bPopulated = isPopulated(p) ? OMX_TRUE : OMX_FALSE;
      *def = p.def;
      return OMX_ErrorNone;
    }
    case OMX_IndexParamVideoPortFormat: {
      if (!SizeOk<OMX_VIDEO_PARAM_PORTFORMATTYPE>(params, size)) return OMX_ErrorBadParameter;
      auto* fmt = static_cast<OMX_VIDEO_PARAM_PORTFORMATTYPE*>(params);
      if (fmt->nPortIndex >= kPortCount) return OMX_ErrorBadPortIndex;
      // PortFormatAt enumerates formats by nIndex, and an index past the end gives
      // OMX_ErrorNoMore.
      return PortFormatAt(mPorts[fmt->nPortIndex].def, fmt->nIndex, fmt) ? OMX_ErrorNone
                                                                        : OMX_ErrorNoMore;
    }
    default:
      return OMX_ErrorUnsupportedIndex;
  }
}

OMX_ERRORTYPE AvcComponent::setParameter(OMX_INDEXTYPE index, const void* params, size_t size) {
  std::lock_guard<std::mutex> lock(mLock);
  media_testing::MediaFaults f = Faults();
  switch ((int)index) {
    case OMX_IndexParamPortDefinition: {
      if (!SizeOk<OMX_PARAM_PORTDEFINITIONTYPE>(params, size)) return OMX_ErrorBadParameter;
      auto* def = static_cast<const OMX_PARAM_PORTDEFINITIONTYPE*>(params);
      if (def->nPortIndex >= kPortCount) return OMX_ErrorBadPortIndex;
      if ((int)def->nPortIndex == f.failSetPortDefinitionPort) return OMX_ErrorHardware;
      Port& p = mPorts[def->nPortIndex];
      // A port's definition changes only while it has no buffers and the
      // component is Loaded or the port disabled.
      if (!p.buffers.empty() || (mState != OMX_StateLoaded && p.def.bEnabled)) {
        return OMX_ErrorIncorrectStateOperation;
      }
      // ApplyPortDefinition may refuse the new values, and then the stored definition and crop are
      // unchanged.
      OMX_ERRORTYPE err = ApplyPortDefinition(&p.def, *def);
      if (err != OMX_ErrorNone) return err;
      // The crop follows the new output frame: setting 640x480 gives a crop of 0,0,640,480.
      if (def->nPortIndex == kOutputPort) {
        mCrop.nLeft = mCrop.nTop = 0;
        mCrop.nWidth = p.def.format.video.nFrameWidth;
        mCrop.nHeight = p.def.format.video.nFrameHeight;
      }
      return OMX_ErrorNone;
    }
    case OMX_IndexParamVideoPortFormat: {
      if (!SizeOk<OMX_VIDEO_PARAM_PORTFORMATTYPE>(params, size)) return OMX_ErrorBadParameter;
      auto* fmt = static_cast<const OMX_VIDEO_PARAM_PORTFORMATTYPE*>(params);
      if (fmt->nPortIndex >= kPortCount) return OMX_ErrorBadPortIndex;
      Port& p = mPorts[fmt->nPortIndex];
      if (!p.buffers.empty() || (mState != OMX_StateLoaded && p.def.bEnabled)) {
        return OMX_ErrorIncorrectStateOperation;
      }
      if (fmt->nPortIndex == kOutputPort) {
        // The output port takes only uncompressed data in an accepted color format. The input port
        // below stores any compression format without a check.
        if (fmt->eCompressionFormat != OMX_VIDEO_CodingUnused ||
            !IsOutputColorFormat(fmt->eColorFormat)) {
          return OMX_ErrorUnsupportedSetting;
        }
        p.def.format.video.eColorFormat = fmt->eColorFormat;
      } else {
        p.def.format.video.eCompressionFormat = fmt->eCompressionFormat;
      }
      return OMX_ErrorNone;
    }
    default:
      return OMX_ErrorUnsupportedIndex;
  }
}

OMX_ERRORTYPE AvcComponent::getConfig(OMX_INDEXTYPE index, void* params, size_t size) {
  std::lock_guard<std::mutex> lock(mLock);
  if ((int)index != OMX_IndexConfigCommonOutputCrop) return OMX_ErrorUnsupportedIndex;
  if (!SizeOk<OMX_CONFIG_RECTTYPE>(params, size)) return OMX_ErrorBadParameter;
  auto* rect = static_cast<OMX_CONFIG_RECTTYPE*>(params);
  if (rect->nPortIndex != kOutputPort) return OMX_ErrorBadPortIndex;
  *rect = mCrop;
  media_testing::MediaFaults f = Faults();
  // The fault override changes only the reported rectangle, not the stored mCrop.
  if (f.reportCrop) {
    rect->nLeft = f.reportedCropLeft;
    rect->nTop = f.reportedCropTop;
    rect->nWidth = f.reportedCropWidth;
    rect->nHeight = f.reportedCropHeight;
  }
  // Only the first read after a crop change notifies the worker.
  if (mCropUnread) {
    mCropUnread = false;  // pictures with this crop may go out now
    mWake.notify_all();
  }
  return OMX_ErrorNone;
}

OMX_ERRORTYPE AvcComponent::setConfig(OMX_INDEXTYPE, const void*, size_t) {
  return OMX_ErrorUnsupportedIndex;
}

OMX_ERRORTYPE AvcComponent::enableGraphicBuffers(OMX_U32 port, bool enable) {
  std::lock_guard<std::mutex> lock(mLock);
  if (port != kOutputPort) return OMX_ErrorBadPortIndex;
  // Graphic mode can change only before any output buffer is registered, since useBuffer checks
  // each buffer against this flag.
  if (!mPorts[port].buffers.empty()) return OMX_ErrorIncorrectStateOperation;
  mPorts[port].graphicBuffers = enable;
  return OMX_ErrorNone;
}

OMX_ERRORTYPE AvcComponent::getGraphicBufferUsage(OMX_U32 port, OMX_U32* usage) {
  // Takes no lock, because it reads only the fault settings.
  if (port != kOutputPort) return OMX_ErrorBadPortIndex;
  media_testing::MediaFaults f = Faults();
  if (f.failGraphicBufferUsage) return OMX_ErrorHardware;
  *usage = f.graphicBufferUsage;
  return OMX_ErrorNone;
}

// ---- buffers ----

bool AvcComponent::isPopulated(const Port& p) const {
  // With nBufferCountActual at 0, a port counts as populated with no buffers.
  return p.buffers.size() >= p.def.nBufferCountActual;
}

bool AvcComponent::ownsHeader(OMX_U32 port, OMX_BUFFERHEADERTYPE* h) const {
  // A linear search over the port's own list, so a header registered on the other port is
  // rejected.
  if (port >= kPortCount || !h) return false;
  for (OMX_BUFFERHEADERTYPE* b : mPorts[port].buffers) {
    if (b == h) return true;
  }
  return false;
}

bool AvcComponent::mayRegisterBuffers(const Port& p) const {
  // Registration is open only during Loaded to Idle or a pending enable, and only until the port
  // is full; an extra buffer beyond the count is refused.
  if (!p.def.bEnabled || isPopulated(p)) return false;
  return (mState == OMX_StateLoaded && mTargetState == OMX_StateIdle) || p.enablePending;
}

void AvcComponent::freeHeader(OMX_BUFFERHEADERTYPE* h) {
  BufferExtra* extra = ExtraOf(h);
  if (extra->ownMemory) delete[] h->pBuffer;
  delete extra;
  delete h;
}

OMX_ERRORTYPE AvcComponent::useBuffer(OMX_U32 port, void* appPrivate, OMX_U32 size,
                                      OMX_U8* data, OMX_BUFFERHEADERTYPE** out, bool graphic) {
  std::lock_guard<std::mutex> lock(mLock);
  if (port >= kPortCount) return OMX_ErrorBadPortIndex;
  if ((int)port == Faults().refuseBufferRegistrationPort) return OMX_ErrorInsufficientResources;
  Port& p = mPorts[port];
  if (!mayRegisterBuffers(p)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG,
                        "buffer for port %lu refused: state %s, target %s, enabled %d, %zu of %lu",
                        (unsigned long)port, StateName(mState), StateName(mTargetState),
                        (int)p.def.bEnabled, p.buffers.size(),
                        (unsigned long)p.def.nBufferCountActual);
    return OMX_ErrorIncorrectStateOperation;
  }
  if (graphic != p.graphicBuffers) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "%s buffer for port %lu, graphic buffers %s",
                        graphic ? "graphic" : "plain", (unsigned long)port,
                        p.graphicBuffers ? "enabled" : "not enabled");
    return OMX_ErrorIncorrectStateOperation;
  }
  // data may be null only when size is 0.
  if (size < p.def.nBufferSize || (!data && size > 0)) {
    __android_log_print(ANDROID_LOG_ERROR, TAG, "buffer of %lu bytes for port %lu needs %lu",
                        (unsigned long)size, (unsigned long)port, (unsigned long)p.def.nBufferSize);
    return OMX_ErrorBadParameter;
  }
  auto* h = new OMX_BUFFERHEADERTYPE;
  memset(h, 0, sizeof(*h));
  h->nSize = sizeof(*h);
  h->nVersion.s.nVersionMajor = 1;
  h->nVersion.s.nVersionMinor = 1;
  h->pBuffer = data;
  h->nAllocLen = size;
  h->pAppPrivate = appPrivate;
  h->pPlatformPrivate = new BufferExtra;
  // The index on the side the header does not belong to is set to OMX_ALL.
  h->nInputPortIndex = port == kInputPort ? (OMX_U32)kInputPort : (OMX_U32)OMX_ALL;
  h->nOutputPortIndex = port == kOutputPort ? (OMX_U32)kOutputPort : (OMX_U32)OMX_ALL;
  p.buffers.push_back(h);
  Counters().buffersRegistered++;
  *out = h;
  // A new buffer may be the one that completes Loaded to Idle or a pending enable.
  checkTransitions();
  return OMX_ErrorNone;
}

OMX_ERRORTYPE AvcComponent::allocateBuffer(OMX_U32 port, void* appPrivate, OMX_U32 size,
                                           OMX_BUFFERHEADERTYPE** out) {
  // At least one zeroed byte is allocated, so a size of 0 still gives a non-null pointer. If
  // useBuffer refuses, the memory is freed here.
  OMX_U8* data = new (std::nothrow) OMX_U8[size ? size : 1]();
  if (!data) return OMX_ErrorInsufficientResources;
  OMX_ERRORTYPE err = useBuffer(port, appPrivate, size, data, out);
  if (err != OMX_ErrorNone) {
    delete[] data;
    return err;
  }
  std::lock_guard<std::mutex> lock(mLock);
  // ownMemory makes freeHeader delete this memory later.
  ExtraOf(*out)->ownMemory = true;
  return OMX_ErrorNone;
}

OMX_ERRORTYPE AvcComponent::freeBuffer(OMX_U32 port, OMX_BUFFERHEADERTYPE* h) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!ownsHeader(port, h)) return OMX_ErrorBadParameter;
  Port& p = mPorts[port];
  // Freeing is expected while Loaded or heading to Loaded, during a disable, or on a disabled
  // port.
  bool expected = mState == OMX_StateLoaded || mTargetState == OMX_StateLoaded ||
                  p.disablePending || !p.def.bEnabled;
  if (!expected) {
    // Taking a buffer from an enabled port of a running component: the port
    // is no longer populated.
    event(OMX_EventError, (OMX_U32)OMX_ErrorPortUnpopulated, port);
  }
  // A queued header is removed without a done callback, because the header itself is deleted next.
  std::deque<OMX_BUFFERHEADERTYPE*>& queue = port == kInputPort ? mInputQueue : mOutputQueue;
  for (auto it = queue.begin(); it != queue.end(); ++it) {
    if (*it == h) {
      queue.erase(it);
      break;
    }
  }
  for (auto it = p.buffers.begin(); it != p.buffers.end(); ++it) {
    if (*it == h) {
      p.buffers.erase(it);
      break;
    }
  }
  freeHeader(h);
  Counters().buffersFreed++;
  // Freeing may be what completes Idle to Loaded or a pending disable.
  checkTransitions();
  return OMX_ErrorNone;
}

OMX_ERRORTYPE AvcComponent::emptyThisBuffer(OMX_BUFFERHEADERTYPE* h, OMX_U32 offset,
                                            OMX_U32 length, OMX_U32 flags, OMX_TICKS timestamp,
                                            const uint8_t* copyFrom) {
  std::lock_guard<std::mutex> lock(mLock);
  // A header already with the component cannot be submitted twice.
  if (!ownsHeader(kInputPort, h) || ExtraOf(h)->withComponent) return OMX_ErrorBadParameter;
  if (mState != OMX_StateIdle && mState != OMX_StateExecuting) {
    return OMX_ErrorIncorrectStateOperation;
  }
  Port& p = mPorts[kInputPort];
  if (!p.def.bEnabled) return OMX_ErrorIncorrectStateOperation;
  // The check is written so nothing can wrap around. With nAllocLen 100, offset 90 and length 20,
  // the 20 bytes exceed the 10 left and are refused.
  if (offset > h->nAllocLen || length > h->nAllocLen - offset) return OMX_ErrorBadParameter;
  // copyFrom is read at the same offset, so it must mirror the whole buffer layout, not just the
  // payload.
  if (copyFrom != nullptr) memcpy(h->pBuffer + offset, copyFrom + offset, length);
  h->nOffset = offset;
  h->nFilledLen = length;
  h->nFlags = flags;
  h->nTimeStamp = timestamp;
  if (flags & OMX_BUFFERFLAG_EOS) {
    Counters().endOfStreamInputs++;
    Counters().lastEndOfStreamTimeUs = timestamp;
  }
  ExtraOf(h)->withComponent = true;
  mInputQueue.push_back(h);
  mWake.notify_all();
  return OMX_ErrorNone;
}

OMX_ERRORTYPE AvcComponent::fillThisBuffer(OMX_BUFFERHEADERTYPE* h) {
  std::lock_guard<std::mutex> lock(mLock);
  if (!ownsHeader(kOutputPort, h) || ExtraOf(h)->withComponent) return OMX_ErrorBadParameter;
  if (mState != OMX_StateIdle && mState != OMX_StateExecuting) {
    return OMX_ErrorIncorrectStateOperation;
  }
  if (!mPorts[kOutputPort].def.bEnabled) return OMX_ErrorIncorrectStateOperation;
  // Stale fields are cleared so the buffer starts empty before any picture is written to it.
  h->nOffset = 0;
  h->nFilledLen = 0;
  h->nFlags = 0;
  ExtraOf(h)->withComponent = true;
  mOutputQueue.push_back(h);
  mWake.notify_all();
  return OMX_ErrorNone;
}

}  // namespace android
