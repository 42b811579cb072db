#ifndef PLATFORM_MEDIA_SRC_MEDIA_AVCCOMPONENT_H
#define PLATFORM_MEDIA_SRC_MEDIA_AVCCOMPONENT_H

// The emulated hardware H.264 decoder, an OpenMAX IL component with the
// states Loaded, Idle and Executing, an input port (0) for the stream and an
// output port (1) for pictures. Commands complete asynchronously through
// events; a state change to Idle completes once every enabled port holds all
// its buffers, one to Loaded once every buffer is freed. The component's own
// thread decodes (commands are carried out at once by the caller's thread,
// their completions reach the client later through the events).
//
// A stream whose picture size differs from the output port's raises a
// port-settings-changed event on port 1; its pictures wait until the client
// has disabled the port, freed the buffers and enabled it again with buffers
// of the new size. When only the crop differs, the event names the crop
// configuration, and the pictures wait until the client has read the new
// crop (getConfig) or disabled the port: a picture never reaches the client
// before the crop it is to be shown with can be known.

#include <stddef.h>
#include <stdint.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <OMX_Component.h>
#include <OMX_Core.h>

#include "media/AvcPortConfig.h"
#include "media/DecodeEngine.h"

namespace android {

// Where the component's events and finished buffers go. Called with the
// component's lock held: implementations must only queue the message.
class ComponentCallbacks {
 public:
  virtual ~ComponentCallbacks() {}
  virtual void onEvent(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2) = 0;
  virtual void onEmptyBufferDone(OMX_BUFFERHEADERTYPE* header) = 0;
  virtual void onFillBufferDone(OMX_BUFFERHEADERTYPE* header) = 0;
  // The death switch fired inside the component (which has halted): the
  // server is to die, from some other thread.
  virtual void onServerDeathDue() = 0;
};

class AvcComponent {
 public:
  static const char kName[];

  explicit AvcComponent(ComponentCallbacks* callbacks);
  // Stops the decoding thread and frees every buffer still registered.
  ~AvcComponent();

  OMX_ERRORTYPE sendCommand(OMX_COMMANDTYPE cmd, OMX_U32 param);
  OMX_ERRORTYPE getParameter(OMX_INDEXTYPE index, void* params, size_t size);
  OMX_ERRORTYPE setParameter(OMX_INDEXTYPE index, const void* params, size_t size);
  OMX_ERRORTYPE getConfig(OMX_INDEXTYPE index, void* params, size_t size);
  OMX_ERRORTYPE setConfig(OMX_INDEXTYPE index, const void* params, size_t size);
  OMX_STATETYPE state();

  OMX_ERRORTYPE enableGraphicBuffers(OMX_U32 port, bool enable);
  OMX_ERRORTYPE getGraphicBufferUsage(OMX_U32 port, OMX_U32* usage);

  // Registers memory of the caller (`data`, at least the port's nBufferSize).
  // `graphic` says it is a window buffer's pixels: allowed exactly when
  // graphic buffers were enabled on the port.
  OMX_ERRORTYPE useBuffer(OMX_U32 port, void* appPrivate, OMX_U32 size, OMX_U8* data,
                          OMX_BUFFERHEADERTYPE** out, bool graphic = false);
  // Registers a buffer of the component's own memory.
  OMX_ERRORTYPE allocateBuffer(OMX_U32 port, void* appPrivate, OMX_U32 size,
                               OMX_BUFFERHEADERTYPE** out);
  OMX_ERRORTYPE freeBuffer(OMX_U32 port, OMX_BUFFERHEADERTYPE* header);
  // Takes an input buffer with the given range, flags and time. With
  // `copyFrom` (a backup buffer's client memory) the range is copied into
  // the component's memory first. A buffer the component still holds is
  // refused untouched.
  OMX_ERRORTYPE emptyThisBuffer(OMX_BUFFERHEADERTYPE* header, OMX_U32 offset, OMX_U32 length,
                                OMX_U32 flags, OMX_TICKS timestamp,
                                const uint8_t* copyFrom = nullptr);
  OMX_ERRORTYPE fillThisBuffer(OMX_BUFFERHEADERTYPE* header);

  // Sends an event as if the hardware had raised it (tests).
  void sendEvent(OMX_EVENTTYPE event, OMX_U32 data1, OMX_U32 data2);
  // The server died: from now on the component decodes nothing, touches no
  // buffer and raises nothing. Returns once its thread has let go of the
  // buffers.
  void halt();

 private:
  struct Port {
    OMX_PARAM_PORTDEFINITIONTYPE def;
    std::vector<OMX_BUFFERHEADERTYPE*> buffers;
    bool enablePending = false;
    bool disablePending = false;
    bool graphicBuffers = false;
  };

  // The decoding thread (AvcDecodeThread.cpp).
  void threadLoop();
  // Everything below runs with mLock held; the decoding thread's two steps,
  // emitOutput and consumeInput, return whether they did something.
  void changeState(OMX_STATETYPE target);
  void disablePort(OMX_U32 port);
  void enablePort(OMX_U32 port);
  void flushPort(OMX_U32 port);
  bool emitOutput();
  bool consumeInput(std::unique_lock<std::mutex>& lock);
  void checkTransitions();
  void returnBuffers(OMX_U32 port);
  // Forgets the stream under way. A flush keeps the parameter sets the
  // decoder has seen (as hardware does); going to Idle forgets them too.
  void resetStream(bool keepParameterSets = false);
  void event(OMX_EVENTTYPE e, OMX_U32 d1, OMX_U32 d2);
  void countFrame();
  void checkFaultEvents();
  bool isPopulated(const Port& p) const;
  bool ownsHeader(OMX_U32 port, OMX_BUFFERHEADERTYPE* h) const;
  bool mayRegisterBuffers(const Port& p) const;
  void freeHeader(OMX_BUFFERHEADERTYPE* h);

  ComponentCallbacks* const mCallbacks;
  std::mutex mLock;
  std::condition_variable mWake;
  std::thread mThread;
  bool mQuit = false;

  OMX_STATETYPE mState = OMX_StateLoaded;
  OMX_STATETYPE mTargetState = OMX_StateLoaded;  // != mState while changing
  Port mPorts[kPortCount];
  OMX_CONFIG_RECTTYPE mCrop;
  std::deque<OMX_BUFFERHEADERTYPE*> mInputQueue;   // given by emptyThisBuffer
  std::deque<OMX_BUFFERHEADERTYPE*> mOutputQueue;  // given by fillThisBuffer

  std::unique_ptr<DecodeEngine> mEngine;
  std::deque<Picture> mPictures;  // decoded, waiting for an output buffer
  bool mInputEos = false;         // the end-of-stream input was decoded
  bool mOutputEosSent = false;
  bool mAwaitingReconfig = false;  // new picture size announced, port not yet renewed
  bool mCropUnread = false;        // new crop announced, not yet read by the client
  bool mStopped = false;           // an error event ended decoding until a flush or Idle
  bool mHalted = false;            // the server died
  bool mUnknownEventSent = false;
  bool mErrorEventSent = false;
  // What the decoding thread does to the engine next.
  enum EngineRestart { kEngineKeep, kEngineFlush, kEngineReset };
  EngineRestart mEngineRestart = kEngineKeep;
  unsigned mGeneration = 0;   // advances whenever the stream is reset
  OMX_TICKS mEosTimestamp = 0;
  int mFramesOut = 0;
};

}  // namespace android

#endif
