// The decoder's events: the event thread, command completions, the output
// port reconfiguration and the input compression settings.

#include "OmxInterfaceDecoder.h"

#include <mutex>
#include <new>

#include "DiagLog.h"
#include "ResultCodes.h"

namespace {

// What the event thread receives: a copy of the event fields of a message.
struct EventCopy {
  OMX_EVENTTYPE event;
  OMX_U32 data1;
  OMX_U32 data2;
};

const char kDecoderComponent[] = "OMX.vndr.video.decoder.avc";

}  // namespace

OmxInterfaceDecoder::OmxInterfaceDecoder()
    : mEventQueue(new SimpleQueue()), mEventThread(), mEventThreadStop(false),
      mEventThreadRunning(false) {
  mDefaultComponentName = kDecoderComponent;
  mPortAllocMode[kPortIndexInputBuffer] = 1;
  mPortAllocMode[kPortIndexOutputBuffer] = 0;
}

OmxInterfaceDecoder::~OmxInterfaceDecoder() {
  // No more messages or death notices may reach this object while it goes away.
  detachFromService();
  if (mEventThreadRunning.load()) {
    mEventThreadStop.store(true);
    sem_post(&mEventSem);
    sem_post(&mOutputReturnedSem);  // a reconfiguration waiting for buffers gives up
    sem_wait(&mEventThreadExitSem);
    pthread_join(mEventThread, nullptr);
    mEventThreadRunning.store(false);
  }
  mEventQueue->lock();
  while (EventCopy* copy = static_cast<EventCopy*>(mEventQueue->dequeue())) delete copy;
  mEventQueue->unlock();
  delete mEventQueue;
  mEventQueue = nullptr;
}

int OmxInterfaceDecoder::Create(OmxInterfaceDecoder** out, const char* componentName) {
  *out = nullptr;
  OmxInterfaceDecoder* decoder = new (std::nothrow) OmxInterfaceDecoder();
  if (decoder == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  if (componentName != nullptr) decoder->mComponentName = componentName;
  int rc = decoder->deathOr(decoder->setupIOMXConnections());
  if (rc != 0) {
    delete decoder;
    return rc;
  }
  *out = decoder;
  return 0;
}

int OmxInterfaceDecoder::init(int width, int height) {
  OMX_LOGT("OmxInterfaceDecoder::initV2 (%d, %d)", width, height);
  setPhase(kStarting);
  if (pthread_create(&mEventThread, nullptr, EventMonitorThread, this) != 0) {
    sem_post(&mEventThreadExitSem);
    return FRAMA_NO_EVENT_THREAD;
  }
  mEventThreadRunning.store(true);
  // A start that fails because the service died says so, whatever step met it.
  const int rc = deathOr(OmxInterface::init(width, height));
  if (rc == 0) setPhase(kDecoding);
  return rc;
}

void OmxInterfaceDecoder::onOmxObserverEvent(android::omx_message const& msg) {
  OmxInterface::onOmxObserverEvent(msg);
  EventCopy* copy = new EventCopy{msg.u.event_data.event, msg.u.event_data.data1,
                                  msg.u.event_data.data2};
  mEventQueue->lock();
  mEventQueue->add(copy);
  mEventQueue->unlock();
  sem_post(&mEventSem);
}

void* OmxInterfaceDecoder::EventMonitorThread(void* self) {
  static_cast<OmxInterfaceDecoder*>(self)->eventLoop();
  return nullptr;
}

void OmxInterfaceDecoder::eventLoop() {
  for (;;) {
    sem_wait(&mEventSem);
    if (mEventThreadStop.load()) break;
    // One event at a time, handled without the queue's lock: a binder thread
    // queueing the next event never waits for a reconfiguration.
    for (;;) {
      mEventQueue->lock();
      EventCopy* copy = static_cast<EventCopy*>(mEventQueue->dequeue());
      mEventQueue->unlock();
      if (copy == nullptr) break;
      onEvent(copy->event, copy->data1, copy->data2);
      delete copy;
      if (mEventThreadStop.load()) break;
    }
    if (mThreadError.load() != 0 || mDeactivated.load() || mEventThreadStop.load()) break;
  }
  sem_post(&mEventThreadExitSem);
}

void OmxInterfaceDecoder::onEvent(OMX_EVENTTYPE event, unsigned long data1, unsigned long data2) {
  switch (event) {
    case OMX_EventError:
      setThreadError(FRAMA_EVENT_ERROR);
      mOutputDone.store(true);
      sem_post(&mEndOfStreamSem);
      break;
    case OMX_EventPortSettingsChanged:
      handlePortSettingsChanged(data1, data2);
      break;
    case OMX_EventCmdComplete: {
      int rc = onCommandComplete(static_cast<OMX_COMMANDTYPE>(data1), data2);
      if (rc != 0) setThreadError(rc);
      break;
    }
    default:
      OMX_LOGE("Unknown Event (%d, %ld, %ld)", static_cast<int>(event), static_cast<long>(data1),
               static_cast<long>(data2));
      break;
  }
}

void OmxInterfaceDecoder::handlePortSettingsChanged(unsigned long port, unsigned long what) {
  (void)what;  // every change on the output port reconfigures it whole
  OMX_LOGT("PortSettingsChanged BEGIN");
  if (mState.load() != OMX_StateExecuting) {
    OMX_LOGE("Ignore PortSettingsChanged event since state is not EXECUTING\n");
    return;
  }
  if (port != static_cast<unsigned long>(kPortIndexOutputBuffer)) {
    OMX_LOGE("ERROR: PORT SETTING CHANGED - being called on INPUT PORT \n");
    return;
  }
  {
    // Under the records lock: from here on no output buffer is lent.
    std::lock_guard<std::recursive_mutex> records(mOutputRecordsLock);
    mPortReconfiguring.store(true);
  }
  OMX_LOGT("PortSettingsChanged SEND COMMAND TO DISABLE PORT");
  android::status_t err =
      omxStatus(mOMX->sendCommand(mNode, OMX_CommandPortDisable, kPortIndexOutputBuffer));
  if (err != android::OK) {
    OMX_LOGE("ERROR: PORT SETTING CHANGED - Unable to send command to disable port: error %d\n",
             err);
    // No output buffer would ever be queued again: decoding has ended.
    setThreadError(FRAMA_SEND_COMMAND);
    return;
  }
  if (!portBuffersHaveBeenReturned(kPortIndexOutputBuffer)) {
    OMX_LOGT("PortSettingsChanged WAIT FOR OUTPUT PORT BUFFERS TO RETURN");
    while (!portBuffersHaveBeenReturned(kPortIndexOutputBuffer)) {
      // An error, or the decoder going away, ends the wait: the buffers are
      // then taken back by deInit (or not at all).
      if (mThreadError.load() != 0 || mEventThreadStop.load()) return;
      sem_wait(&mOutputReturnedSem);
    }
  }
  OMX_PARAM_PORTDEFINITIONTYPE def;
  if (getPortDefinition(kPortIndexOutputBuffer, &def) == android::OK) {
    mPortWidth[kPortIndexOutputBuffer] = static_cast<int>(def.format.video.nFrameWidth);
    mPortHeight[kPortIndexOutputBuffer] = static_cast<int>(def.format.video.nFrameHeight);
  }
  OMX_LOGT("PortSettingsChanged FREE PORT BUFFERS");
  freeBuffersOnPort(kPortIndexOutputBuffer);
  OMX_LOGT("PortSettingsChanged COMPLETE");
}

int OmxInterfaceDecoder::onCommandComplete(OMX_COMMANDTYPE command, unsigned long port) {
  if (command == OMX_CommandPortDisable) {
    OMX_LOGT("OMX_CommandPortDisable BEGIN");
    if (mThreadError.load() != 0) {
      OMX_LOGE("Ignoring OMX_CommandPortDisable in ERROR state");
      return 0;
    }
    if (mState.load() != OMX_StateExecuting) {
      OMX_LOGE("Incorrect State Reached: %d\n", mState.load());
      return FRAMA_INCORRECT_STATE;
    }
    if (port == static_cast<unsigned long>(kPortIndexOutputBuffer)) {
      // The new settings are looked at first: the port stays disabled
      // when they cannot be shown.
      const int renewed = outputPortRenewed();
      if (renewed != 0) return renewed;
    }
    OMX_LOGT("OMX_CommandPortDisable RE-ENABLE PORT");
    android::status_t err =
        omxStatus(mOMX->sendCommand(mNode, OMX_CommandPortEnable, static_cast<OMX_S32>(port)));
    if (err != android::OK) {
      OMX_LOGE("Unable to send command state enabling port: error %d\n", err);
      return FRAMA_SEND_COMMAND;
    }
    OMX_LOGT("OMX_CommandPortDisable ALLOCATE PORT BUFFERS");
    int rc = allocateBuffersOnPort(static_cast<int>(port));
    if (rc == 0) OMX_LOGT("OMX_CommandPortDisable SUCCESS");
    return rc;
  }
  if (command == OMX_CommandPortEnable) {
    if (mState.load() != OMX_StateExecuting) {
      OMX_LOGE("Incorrect State Reached: %d\n", mState.load());
      return FRAMA_INCORRECT_STATE;
    }
    mPortReconfiguring.store(false);
    mOutputGeneration.fetch_add(1);
    fillOutputBuffers();
    wakeChangeWaiters();  // a flush waiting for the reconfiguration to end
    OMX_LOGT("OMX_CommandPortEnable fillOutputBuffers SUCCESS");
    return 0;
  }
  return 0;
}

int OmxInterfaceDecoder::setInputCompressionFormat(int selector) {
  OMX_PARAM_PORTDEFINITIONTYPE def;
  InitOMXParams(&def);
  def.nVersion.s.nVersionMinor = 1;
  def.nPortIndex = kPortIndexInputBuffer;
  android::status_t err =
      omxStatus(mOMX->getParameter(mNode, OMX_IndexParamPortDefinition, &def, sizeof(def)));
  if (err != android::OK) {
    OMX_LOGE("Could not get parameters for Video Compression Format (%d)", err);
    return deathOr(-1);
  }
  switch (selector) {
    case 0: def.format.video.eCompressionFormat = OMX_VIDEO_CodingAVC; break;
    case 1: def.format.video.eCompressionFormat = OMX_VIDEO_CodingMPEG4; break;
    case 2: def.format.video.eCompressionFormat = OMX_VIDEO_CodingH263; break;
    case 3: def.format.video.eCompressionFormat = OMX_VIDEO_CodingWMV; break;
    default: break;
  }
  err = omxStatus(mOMX->setParameter(mNode, OMX_IndexParamPortDefinition, &def, sizeof(def)));
  if (err != android::OK) {
    OMX_LOGE("Could not set Video Compression Format");
    return deathOr(-1);
  }
  return 0;
}

int OmxInterfaceDecoder::setInputPackingFormat(int) { return 0; }
int OmxInterfaceDecoder::setPictureOrder(int) { return 0; }
