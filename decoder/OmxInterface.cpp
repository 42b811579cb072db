// OmxInterface life cycle: service and node, port set-up, start and stop,
// destruction and the base handling of OMX events.

#include "OmxInterface.h"

#include <binder/IPCThreadState.h>
#include <binder/IServiceManager.h>
#include <binder/ProcessState.h>
#include <media/IMediaPlayerService.h>
#include <media/stagefright/foundation/ADebug.h>
#include <stdio.h>
#include <string.h>

#include "DiagLog.h"
#include "ResultCodes.h"
#include "TimeUtils.h"

using android::sp;
using android::status_t;

// Render statistics of the frame-rate lines (see the output path).
unsigned m_uiRenderFrames = 0;
// This is the millisecond tick count that init sets just before lending the first output buffers.
// It is read together with m_uiRenderFrames for the frame rate.
unsigned m_uiStartTime = 0;

namespace {

const OMX_INDEXTYPE kIndexPortDefinition = OMX_IndexParamPortDefinition;

}  // namespace

// The object starts in OMX Loaded with no node, service or callbacks. Nothing talks to the media
// service until setupIOMXConnections.
OmxInterface::OmxInterface()
    : mComponentName(nullptr),
      mDefaultComponentName(nullptr),
      mPortAllocMode{0, 0},
      mThreadError(0),
      mInputEosSent(false),
      mOutputDone(false),
      mDeactivated(false),
      mPortReconfiguring(false),
      mOutputQueue(new SimpleQueue()),
      mNode(nullptr),
      mInputCallback(nullptr),
      mInputUser(nullptr),
      mOutputCallback(nullptr),
      mOutputUser(nullptr),
      mErrorCallback(nullptr),
      mErrorUser(nullptr),
      mState(OMX_StateLoaded),
      mOutputThread(),
      mPortWidth{0, 0},
      mPortHeight{0, 0},
      mOutputEosReceived(false),
      mInitialized(false),
      mOutputThreadStop(false),
      mOutputThreadRunning(false) {
  // Every semaphore starts at zero, so each wait blocks until an event, error or death posts it.
  sem_init(&mStateSem, 0, 0);
  sem_init(&mEventSem, 0, 0);
  sem_init(&mOutputReadySem, 0, 0);
  sem_init(&mOutputReturnedSem, 0, 0);
  sem_init(&mEndOfStreamSem, 0, 0);
  sem_init(&mOutputThreadExitSem, 0, 0);
  sem_init(&mEventThreadExitSem, 0, 0);
}

// Teardown order matters. The observer and death link are detached first so no binder thread
// reaches a half-destroyed object, then the output thread is stopped, and only then are the
// buffers, node and service let go.
OmxInterface::~OmxInterface() {
  detachFromService();
  // The stop flag is set before the post, so the woken thread sees it. The exit semaphore confirms
  // the thread left its loop before the join.
  if (mOutputThreadRunning.load()) {
    mOutputThreadStop.store(true);
    sem_post(&mOutputReadySem);
    sem_wait(&mOutputThreadExitSem);
    pthread_join(mOutputThread, nullptr);
    mOutputThreadRunning.store(false);
  }
  if (serviceDied()) {
    // Destroyed after the service died, without deInit: the buffers are
    // let go here (window buffers the dead component held go back to the
    // window), as the service cannot take them any more.
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    // The output port is freed first, under the same records lock the output path takes.
    freeBuffersLocked(kPortIndexOutputBuffer);
    freeBuffersLocked(kPortIndexInputBuffer);
  }
  mObserver.clear();
  mDealer[0].clear();
  mDealer[1].clear();
  sem_destroy(&mStateSem);
  sem_destroy(&mEventSem);
  sem_destroy(&mOutputReadySem);
  sem_destroy(&mOutputReturnedSem);
  sem_destroy(&mEndOfStreamSem);
  sem_destroy(&mOutputThreadExitSem);
  sem_destroy(&mEventThreadExitSem);
  delete mOutputQueue;
  mOutputQueue = nullptr;
  // A dead service cannot free the node, so the call is skipped in that case.
  if (mNode != nullptr && mOMX != nullptr && !serviceDied()) mOMX->freeNode(mNode);
  mNode = nullptr;
  releaseOutputPath();
  mPmemHeap.clear();
  mPortBuffers[0].clear();
  mPortBuffers[1].clear();
  mOMX.clear();
}

// clearDelegate returns only once no message is being delivered, so after this call no observer
// message reaches this object.
void OmxInterface::detachFromService() {
  if (mObserver != nullptr) mObserver->clearDelegate();
  if (mDeathRecipient != nullptr) {
    if (mOMX != nullptr) android::IInterface::asBinder(mOMX)->unlinkToDeath(mDeathRecipient);
    mDeathRecipient->detach();
  }
}

// Names the phase for the death log line. While decoding or draining, a port reconfiguration in
// progress is reported instead of the phase itself.
const char* OmxInterface::phaseName() const {
  switch (mPhase.load()) {
    case kConnecting: return "connecting";
    case kCreated: return "created";
    case kStarting: return "starting";
    case kDecoding:
    case kDraining:
      if (mPortReconfiguring.load()) return "reconfiguring the output port";
      return mPhase.load() == kDecoding ? "decoding" : "draining";
    case kStopping: return "stopping";
    default: return "stopped";
  }
}

// Called both from the death notice and from any call whose answer is DEAD_OBJECT. The phase is
// read first, so the log shows where the death struck.
void OmxInterface::onServiceDied() {
  const char* phase = phaseName();
  // Every caller records the death before it returns, not only the first:
  // the notice (binder thread) and a call answering DEAD_OBJECT (any
  // thread) may arrive together, and the one that comes second must not
  // go on while the error is still unset (deInit would return 0, or a
  // failure of the dead call could stick in its place). The sticky error
  // goes first, so whoever sees the death sees the error too.
  int none = 0;
  // An earlier error is kept. If mThreadError already holds, say, FRAMA_SEND_COMMAND, the exchange
  // fails and that code stays; only a zero becomes DEAD_OBJECT.
  mThreadError.compare_exchange_strong(none, android::DEAD_OBJECT);
  mServiceDied.store(true);
  // Only the first caller logs, wakes the waiters and runs the input callback; later callers
  // return right after recording.
  if (mDeathReported.exchange(true)) return;
  OMX_LOGE("MEDIA SERVICE DIED while %s (error %d)", phase, android::DEAD_OBJECT);
  // Also when an earlier error had stuck: waits that go on despite an
  // error (deInit's walk to Loaded) must end too.
  wakeAllWaiters();
  callInputCallback();
}

// Returns err unchanged, so calls can be wrapped in place: omxStatus(mOMX->sendCommand(...)) still
// yields the command's status, and a DEAD_OBJECT answer also records the death.
status_t OmxInterface::omxStatus(status_t err) {
  if (err == android::DEAD_OBJECT) onServiceDied();
  return err;
}

// This strong reference keeps the observer alive as long as this object. The destructor clears it
// only after detaching.
void OmxInterface::setObserver(sp<OmxCodecObserver> observer) { mObserver = observer; }

// The heap arrives through the observer's registerBuffers, on a binder thread.
void OmxInterface::setMPmemInfo(sp<android::IMemoryHeap> heap) { mPmemHeap = heap; }

void OmxInterface::setInputCallback(omx_input_callback cb, void* user) {
  std::lock_guard<std::mutex> hold(mInputCallbackLock);
  mInputCallback = cb;
  mInputUser = user;
}

// The callback and user pointer are copied under the lock and called outside it. That lets the
// callback call setInputCallback without deadlocking on the non-recursive mutex.
void OmxInterface::callInputCallback() {
  omx_input_callback cb;
  void* user;
  {
    std::lock_guard<std::mutex> hold(mInputCallbackLock);
    cb = mInputCallback;
    user = mInputUser;
  }
  if (cb != nullptr) cb(static_cast<void*>(this), user);
}

void OmxInterface::setOutputCallback(omx_output_callback cb, void* user) {
  mOutputCallback = cb;
  mOutputUser = user;
}

void OmxInterface::setErrorCallback(omx_error_callback cb, void* user) {
  mErrorCallback = cb;
  mErrorUser = user;
}

// Once mOMX is held this returns 0 without asking again. The death recipient is linked here, and a
// DEAD_OBJECT answer to the link itself already records the death.
int OmxInterface::acquireOmxFromMediaPlayer() {
  if (mOMX != nullptr) return 0;
  sp<android::IServiceManager> sm = android::defaultServiceManager();
  sp<android::IMediaPlayerService> service;
  if (sm != nullptr) {
    service = android::interface_cast<android::IMediaPlayerService>(
        sm->getService(android::String16("media.player")));
  }
  if (service == nullptr) {
    OMX_LOGE("CANNOT ACQUIRE MEDIA PLAYER SERVICE");
    return FRAMA_NO_MEDIA_PLAYER_SERVICE;
  }
  mOMX = service->getOMX();
  if (mOMX == nullptr) {
    OMX_LOGE("MEDIA PLAYER SERVICE CANNOT GET IOMX INTERFACE");
    return FRAMA_NO_IOMX;
  }
  mDeathRecipient = new OmxDeathRecipient(this);
  omxStatus(android::IInterface::asBinder(mOMX)->linkToDeath(mDeathRecipient));
  return 0;
}

// Returns 0 when a node with exactly this name is listed; a null name never matches. Any failure
// to reach the service comes back as FRAMA_NO_IOMX.
int OmxInterface::queryForOmxComponent(const char* name) {
  if (acquireOmxFromMediaPlayer() != 0) return FRAMA_NO_IOMX;
  OMX_LOGT("QUERY FOR OMX COMPONENT: %s", name);
  OMX_LOGT("LIST NODES");
  android::List<android::IOMX::ComponentInfo> list;
  // Only a dead service ends the query early. Any other listNodes failure is not returned, and the
  // name is looked up in whatever the list holds.
  if (omxStatus(mOMX->listNodes(&list)) == android::DEAD_OBJECT) return android::DEAD_OBJECT;
  for (const android::IOMX::ComponentInfo& info : list) {
    OMX_LOGT("-- %s\n", info.mName.c_str());
    if (name != nullptr && strcmp(info.mName.c_str(), name) == 0) {
      OMX_LOGT("Component found: %s\n", name);
      return 0;
    }
  }
  OMX_LOGE("CODEC NOT FOUND: %s", name ? name : "(null)");
  return FRAMA_NODE_NOT_FOUND;
}

int OmxInterface::OmxComponentCanBeAcquired(const char* name) {
  int code = 0;
  return OmxComponentCanBeAcquired(name, code);
}

// Asks through a throwaway instance, so no node is allocated. The return is 1 when the component
// is found, and code receives the query's own result: 0, FRAMA_NO_IOMX, DEAD_OBJECT or
// FRAMA_NODE_NOT_FOUND.
int OmxInterface::OmxComponentCanBeAcquired(const char* name, int& code) {
  OmxInterface* probe = new OmxInterface();
  code = probe->queryForOmxComponent(name);
  // The probe's destructor unlinks its death recipient. With no node allocated, it frees nothing
  // on the service.
  delete probe;
  return code == 0 ? 1 : 0;
}

int OmxInterface::setupIOMXConnections() {
  // The binder thread pool started here delivers the observer's messages.
  android::ProcessState::self()->startThreadPool();
  const char* name = componentName();
  int rc = queryForOmxComponent(name);
  if (rc != 0) return rc;
  sp<OmxCodecObserver> observer = new OmxCodecObserver();
  if (observer == nullptr) return FRAMA_NO_OBSERVER;
  // The delegate is set before allocateNode so the new node's first messages already reach this
  // object. setDelegate also hands back the strong reference that setObserver stores.
  observer->setDelegate(this);
  android::IOMX::node_id node = nullptr;
  status_t err = omxStatus(mOMX->allocateNode(name, observer, &node));
  if (err != android::OK) {
    OMX_LOGE("Could not allocate node: %s -- error %d", name, err);
    return deathOr(FRAMA_NO_COMPONENT);
  }
  mNode = node;
  // The phase moves to created only once mNode holds the allocated node.
  setPhase(kCreated);
  return 0;
}

// The status of getParameter is returned, and a DEAD_OBJECT answer also records the death.
status_t OmxInterface::getPortDefinition(int port, OMX_PARAM_PORTDEFINITIONTYPE* def) {
  InitOMXParams(def);
  def->nPortIndex = port;
  return omxStatus(mOMX->getParameter(mNode, kIndexPortDefinition, def, sizeof(*def)));
}

// Returns 0 when the crop lies inside the frame. Otherwise it reports FRAMA_PORT_SETTING_FAILED to
// the error callback and returns it. For example, a 1920 x 1088 crop at (0, 0) of a 1920 x 1080
// frame fails, since 0 + 1088 > 1080.
int OmxInterface::checkOutputCrop(const OMX_CONFIG_RECTTYPE& rect,
                                  const OMX_VIDEO_PORTDEFINITIONTYPE& video) {
  // 64-bit sums: a hostile rectangle may reach the 32-bit limits.
  const int64_t left = rect.nLeft, top = rect.nTop;
  const int64_t width = rect.nWidth, height = rect.nHeight;
  const bool fits = left >= 0 && top >= 0 && width > 0 && height > 0 &&
                    left + width <= static_cast<int64_t>(video.nFrameWidth) &&
                    top + height <= static_cast<int64_t>(video.nFrameHeight);
  if (fits) return 0;
  OMX_LOGE("IMPOSSIBLE CROP %lld x %lld @ (%lld, %lld) of a %lu x %lu picture: not shown",
           static_cast<long long>(width), static_cast<long long>(height),
           static_cast<long long>(left), static_cast<long long>(top),
           static_cast<unsigned long>(video.nFrameWidth),
           static_cast<unsigned long>(video.nFrameHeight));
  reportError(FRAMA_PORT_SETTING_FAILED, 0);
  return FRAMA_PORT_SETTING_FAILED;
}

int OmxInterface::setupPortParameters(int port, int width, int height, int fps) {
  // port must be 0 or 1, the only two slots of mPortWidth and mPortHeight. The requested size is
  // recorded even if the component later refuses it.
  if (port < 0 || port > 1) return FRAMA_GET_PORT_DEFINITION;
  mPortWidth[port] = width;
  mPortHeight[port] = height;
  OMX_PARAM_PORTDEFINITIONTYPE def;
  if (getPortDefinition(port, &def) != android::OK) return deathOr(FRAMA_GET_PORT_DEFINITION);
  def.format.video.nFrameWidth = width;
  def.format.video.nFrameHeight = height;
  // xFramerate is Q16 fixed point, so 30 fps becomes 30 << 16 = 1966080. A non-positive fps keeps
  // the component's own rate.
  if (fps > 0) def.format.video.xFramerate = static_cast<OMX_U32>(fps) << 16;
  // The port is given semi-planar YUV 4:2:0 whatever color format the component reported.
  def.format.video.eColorFormat = OMX_COLOR_FormatYUV420SemiPlanar;
  status_t err = omxStatus(mOMX->setParameter(mNode, kIndexPortDefinition, &def, sizeof(def)));
  if (err != android::OK) {
    OMX_LOGE("SETUP PORT PARAMETERS: Set Port Definition Failed: %d\n", err);
    return deathOr(FRAMA_SET_PORT_DEFINITION);
  }
  return 0;
}

// Returns true only for OK; any failure, a dead service included, gives false.
bool OmxInterface::sendState(OMX_STATETYPE state) {
  return omxStatus(mOMX->sendCommand(mNode, OMX_CommandStateSet, state)) == android::OK;
}

// Brings the component from Loaded to Executing and lends it the output buffers. On any failure it
// returns at once with a code and mInitialized stays false, so deInit then skips draining and
// stopping.
int OmxInterface::init(int width, int height) {
  OMX_LOGT("CREATE FRAME OUTPUT THREAD");
  if (pthread_create(&mOutputThread, nullptr, DataOutputThread, this) != 0) {
    // The exit semaphore is posted as if the thread had ended. mOutputThreadRunning stays false,
    // so the destructor neither waits nor joins.
    sem_post(&mOutputThreadExitSem);
    return FRAMA_NO_OUTPUT_THREAD;
  }
  mOutputThreadRunning.store(true);
  OMX_LOGT("CREATE DATA OUTPUT THREAD");

  // In OMX IL the move to Idle completes only once every port's buffers are allocated. So the
  // command goes first, and the wait for Idle comes after the allocations below.
  if (!sendState(OMX_StateIdle)) return FRAMA_SEND_COMMAND;

  const int output = startOutputPath(width, height);
  if (output != 0) return output;

  OMX_LOGT("ALLOCATE BUFFERS");
  int rc = allocateBuffersOnPort(kPortIndexInputBuffer);
  if (rc != 0) return rc;
  rc = allocateBuffersOnPort(kPortIndexOutputBuffer);
  if (rc != 0) return rc;

  OMX_LOGT("WAIT FOR IDLE STATE (%d)", OMX_StateIdle);
  // The wait returns early on a sticky error or a dead service. Either one leaves mThreadError
  // nonzero, which is returned next.
  waitForState(OMX_StateIdle, true);
  if (mThreadError.load() != 0) return mThreadError.load();
  OMX_LOGT("SEND TO EXECUTION STATE (%d)", OMX_StateExecuting);
  if (!sendState(OMX_StateExecuting)) return FRAMA_SET_EXECUTING;
  OMX_LOGT("WAIT FOR EXECUTING STATE (%d)", OMX_StateExecuting);
  waitForState(OMX_StateExecuting, true);
  if (mThreadError.load() != 0) return mThreadError.load();

  OMX_LOGT("FILL OUTPUT BUFFERS");
  // The statistics are reset first: the output thread may render as soon as
  // the buffers are with the component.
  m_uiRenderFrames = 0;
  m_uiStartTime = time_utils::_getTickCount_msec();
  rc = fillOutputBuffers();
  // mInitialized is set only when every step succeeded. deInit uses it to choose between a full
  // stop and only freeing the buffers.
  if (rc == 0) mInitialized.store(true);
  return rc;
}

// Returns the sticky error: 0 only for a run without error, and DEAD_OBJECT after the service died
// unless an earlier error had stuck. If stopComponent fails, its code is returned before any
// buffer is freed.
int OmxInterface::deInit() {
  const bool initialized = mInitialized.load();
  if (initialized) {
    setPhase(kDraining);
    OMX_LOGT("WAIT FOR END OF OUTPUT STREAM OR ERROR");
    // An error set meanwhile posts the semaphore too. Right after a flush
    // with nothing sent since, nothing is decoding: there is no last frame.
    while (!mOutputDone.load() && mThreadError.load() == 0 && !mIdleSinceFlush.load()) {
      sem_wait(&mEndOfStreamSem);
    }
    {
      // From here on a buffer lent to the component might never come back
      // through the Idle transition, so none is lent any more.
      std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
      // mStopping is set under the records lock, so an output path that holds the lock finishes
      // its lend before this takes effect.
      mStopping.store(true);
    }
    setPhase(kStopping);
    const int rc = stopComponent();
    if (rc != 0) return rc;
  }
  // After the service died this only lets go of the buffers here.
  freeBuffersOnPort(kPortIndexOutputBuffer);
  freeBuffersOnPort(kPortIndexInputBuffer);
  OMX_LOGT("DEACTIVATE");
  mDeactivated.store(true);
  // Without a finished init no Loaded move was requested, so there is nothing to wait for. This
  // wait goes on through errors.
  if (initialized) waitForState(OMX_StateLoaded, false);
  setPhase(kStopped);
  OMX_LOGT("COMPLETE");
  return mThreadError.load();
}

// Sends Idle, then Loaded, then waits for the output buffers to come back. A dead service turns
// any failure into 0, so deInit still goes on to free the buffers.
int OmxInterface::stopComponent() {
  if (!sendState(OMX_StateIdle)) {
    if (serviceDied()) return 0;
    OMX_LOGE("Error Sending Idle State: %d\n", FRAMA_SEND_COMMAND);
    return FRAMA_SEND_COMMAND;
  }
  OMX_LOGT("WAIT FOR IDLE STATE");
  // Errors do not end this wait; only Idle or a dead service does.
  waitForState(OMX_StateIdle, false);
  if (serviceDied()) return 0;
  if (!sendState(OMX_StateLoaded)) {
    if (serviceDied()) return 0;
    OMX_LOGE("Error Sending Loaded State: %d\n", FRAMA_SEND_COMMAND);
    return FRAMA_SEND_COMMAND;
  }
  OMX_LOGT("WAIT FOR PORT BUFFERS");
  // A post may be left over from a reconfiguration, so check again after
  // every wake-up.
  while (!portBuffersHaveBeenReturned(kPortIndexOutputBuffer) && !serviceDied()) {
    sem_wait(&mOutputReturnedSem);
  }
  return 0;
}

// Nothing is returned, so callers check mThreadError or serviceDied afterwards to tell reaching
// the state from giving up.
void OmxInterface::waitForState(OMX_STATETYPE state, bool stopOnError) {
  // The semaphore is also posted when the sticky error is set or the
  // service dies, so each wake-up looks again.
  while (mState.load() != state) {
    if (serviceDied()) return;
    if (stopOnError && mThreadError.load() != 0) return;
    sem_wait(&mStateSem);
  }
}

void OmxInterface::onEvent(OMX_EVENTTYPE, unsigned long, unsigned long) {}

// Runs on a binder thread while the observer holds its lock. A state-set completion carries the
// new state in data2, and a flush completion is counted for those waiting on changes. Error events
// go to the error callback; any other event is dropped here.
void OmxInterface::onOmxObserverEvent(android::omx_message const& msg) {
  const OMX_EVENTTYPE event = msg.u.event_data.event;
  const OMX_U32 data1 = msg.u.event_data.data1;
  const OMX_U32 data2 = msg.u.event_data.data2;
  if (event == OMX_EventCmdComplete && data1 == OMX_CommandStateSet) {
    // Any completed state is stored, not only the one awaited, so waitForState keeps looping until
    // its own state shows.
    mState.store(static_cast<int>(data2));
    sem_post(&mStateSem);
  } else if (event == OMX_EventCmdComplete && data1 == OMX_CommandFlush) {
    mFlushCompletions.fetch_add(1);
    wakeChangeWaiters();
  } else if (event == OMX_EventError) {
    OMX_LOGE("An OMX error is received: code1=\t0x%x\t,code2=\t0x%x\t\n",
             static_cast<unsigned>(data1), static_cast<unsigned>(data2));
    callErrorCallbackFunction(static_cast<int>(data1), static_cast<int>(data2));
  }
}

void OmxInterface::callErrorCallbackFunction(int code1, int code2) {
  OMX_LOGE("callErrorCallbackFunction error = %d, data2 %d \n", code1, code2);
  notifyErrorCallback(code1, code2);
}

void OmxInterface::notifyErrorCallback(int code1, int code2) {
  // When no error callback is set, the error is only logged.
  if (mErrorCallback != nullptr) mErrorCallback(code1, code2, mErrorUser);
}

// Prints the port definition both to the log and to standard output. snprintf cuts each line at
// 127 characters.
void OmxInterface::debugPortParameters(int port) {
  OMX_PARAM_PORTDEFINITIONTYPE def;
  if (getPortDefinition(port, &def) != android::OK) {
    OMX_LOGE("Could not get port definition for port index %d\n", port);
    return;
  }
  char line[128];
#define FRAMA_PORT_LINE(...)                    \
  do {                                          \
    snprintf(line, sizeof(line), __VA_ARGS__);  \
    OMX_LOGT("%s", line);                       \
    fputs(line, stdout);                        \
  } while (0)
  FRAMA_PORT_LINE("OMX_PARAM_PORTDEFINITION structure:\n");
  FRAMA_PORT_LINE("    nSize member is %ld\n", static_cast<long>(def.nSize));
  FRAMA_PORT_LINE("    nPortIndex number is %ld\n", static_cast<long>(def.nPortIndex));
  FRAMA_PORT_LINE("    nBufferCountActual member is %ld\n", static_cast<long>(def.nBufferCountActual));
  FRAMA_PORT_LINE("    nBufferCountMin member is %ld\n", static_cast<long>(def.nBufferCountMin));
  FRAMA_PORT_LINE("    nBufferSize member is %ld\n", static_cast<long>(def.nBufferSize));
  FRAMA_PORT_LINE("    nBufferAlignment member is %ld\n", static_cast<long>(def.nBufferAlignment));
  FRAMA_PORT_LINE("    bEnabled member is %d\n", static_cast<int>(def.bEnabled));
  FRAMA_PORT_LINE("    bPopulated member is %d\n", static_cast<int>(def.bPopulated));
  FRAMA_PORT_LINE("    bBuffersContiguous member is %d\n", static_cast<int>(def.bBuffersContiguous));
  FRAMA_PORT_LINE("    nVersion  member is %ld\n", static_cast<long>(def.nVersion.nVersion));
  FRAMA_PORT_LINE("    eDir member is %d\n", static_cast<int>(def.eDir));
  FRAMA_PORT_LINE("    eDomain member is %d\n", static_cast<int>(def.eDomain));
#undef FRAMA_PORT_LINE
  // Flushed so the lines appear even when stdout is buffered, as with a pipe or a file.
  fflush(stdout);
}
