#ifndef DECODER_OMXINTERFACE_H
#define DECODER_OMXINTERFACE_H

// OmxInterface: the decoder library's client of the media server's OMX
// service. It owns the node, both ports' buffers, the output thread and the
// semaphores the worker threads hand work over with; the decoder subclass
// adds the event thread.
//
// Threads: the client thread (creation, init, input, deInit, destruction),
// binder threads (observer messages), the output thread and the event thread.
// Flags and the sticky error are atomic because they are polled across them.

#include <OMX_Component.h>
#include <OMX_Core.h>
#include <OMX_IVCommon.h>
#include <OMX_Video.h>
#include <binder/IMemory.h>
#include <binder/MemoryDealer.h>
#include <media/IOMX.h>
#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "BufferInfo.h"
#include "FramaCallbacks.h"
#include "OmxCodecObserver.h"
#include "SimpleQueue.h"

#ifdef FRAMA_NATIVE_WINDOW
#include <media/stagefright/MediaBuffer.h>
#include <media/stagefright/MetaData.h>
#include <system/window.h>

#include "AwesomeRenderer.h"
#endif

constexpr int kPortIndexInputBuffer = 0;
constexpr int kPortIndexOutputBuffer = 1;

class OmxInterface : public OmxCodecObserverDelegate
#ifdef FRAMA_NATIVE_WINDOW
    ,
                     public android::MediaBufferObserver
#endif
{
 public:
  OmxInterface();
  ~OmxInterface() override;
  OmxInterface(const OmxInterface&) = delete;
  OmxInterface& operator=(const OmxInterface&) = delete;

  // Observer delegate (binder threads).
  void setObserver(android::sp<OmxCodecObserver> observer) override;
  void setMPmemInfo(android::sp<android::IMemoryHeap> heap) override;
  void onOmxObserverEvent(android::omx_message const& msg) override;
  void onOmxObserverFillBufferDone(android::omx_message const& msg) override;
  void onOmxObserverEmptyBufferDone(android::omx_message const& msg) override;

  virtual void onEvent(OMX_EVENTTYPE event, unsigned long data1, unsigned long data2);
  // Starts the worker threads, configures the ports, allocates buffers and
  // brings the component to Executing; 0 or a code. Waits never time out.
  virtual int init(int width, int height);
  // Waits for the last frame (or an error), walks the component back to
  // Loaded and frees all buffers; returns the sticky error.
  virtual int deInit();
#ifdef FRAMA_NATIVE_WINDOW
  void signalBufferReturned(android::MediaBuffer* buffer) override;
#endif

  // Connection and configuration.
  int acquireOmxFromMediaPlayer();
  int queryForOmxComponent(const char* name);
  static int OmxComponentCanBeAcquired(const char* name);
  static int OmxComponentCanBeAcquired(const char* name, int& code);
  int setupIOMXConnections();
  int setupPortParameters(int port, int width, int height, int fps);
  void debugPortParameters(int port);
#ifdef FRAMA_NATIVE_WINDOW
  android::status_t setVideoPortFormatType(int port, OMX_VIDEO_CODINGTYPE coding,
                                           OMX_COLOR_FORMATTYPE color);
  android::status_t setVideoOutputFormat(int width, int height);
  void initOutputFormat();
#endif

  // Buffers and data flow.
  int allocateBuffersOnPort(int port);
  int freeBuffersOnPort(unsigned long port);
  bool portBuffersHaveBeenReturned(int port);
  int reserveInputBuffer(void** bufferInfo, void** data);
  // Copies `size` bytes into a free input buffer. More bytes than the buffer
  // holds are refused with 32 (nothing is copied or queued).
  int sendInputData(void* data, unsigned int size, long long timestampUs);
  int sendFinalBuffer(void* bufferInfo, int timestampUs);
  int sendEndOfInputFlag(int timestampUs);
  int fillOutputBuffer(BufferInfo* info);
  int fillOutputBuffers();
  void returnIomxOutputBuffer(void* bufferId);
  int callOutputCallbackFunction(void* data, unsigned int size, void* extra);
  void callErrorCallbackFunction(int code1, int code2);
  void setThreadError(int code);
  int threadError() const { return mThreadError.load(); }
  static void* DataOutputThread(void* self);

  // Client callbacks.
  void setInputCallback(omx_input_callback cb, void* user);
  void setOutputCallback(omx_output_callback cb, void* user);
  void setErrorCallback(omx_error_callback cb, void* user);

  // Frame output.
#ifdef FRAMA_NATIVE_WINDOW
  int setNativeWindow(android::sp<ANativeWindow> const& window);
  void initRenderer();
  void initNativeWindowCrop();
  android::status_t allocateOutputBuffersFromNativeWindow(int port);
  BufferInfo* dequeueBufferFromNativeWindow();
  android::status_t cancelBufferToNativeWindow(BufferInfo* info);
  int renderByNativeWindow(android::MediaBuffer* buffer);
#endif

  android::sp<android::IOMX> omx() const { return mOMX; }
  // Grows by one each time the output port comes back from a
  // reconfiguration with new buffers (a new picture size).
  int outputGeneration() const { return mOutputGeneration.load(); }
  android::IOMX::node_id node() const { return mNode; }
  const char* componentName() const {
    return mComponentName != nullptr ? mComponentName : mDefaultComponentName;
  }
  // Reads a port definition (sized and versioned here); the platform status.
  android::status_t getPortDefinition(int port, OMX_PARAM_PORTDEFINITIONTYPE* def);

 protected:
  void InitCallbacksForThreadExit();
  // Detaches the observer from this object; called first by destructors.
  void detachObserver();
  BufferInfo* findBuffer(int port, android::IOMX::buffer_id id);
  bool sendState(OMX_STATETYPE state);
  void outputLoop();

#ifdef FRAMA_NATIVE_WINDOW
  android::sp<AwesomeRenderer> mRenderer;
#endif
  std::vector<BufferInfo> mPortBuffers[2];
  const char* mComponentName;
  const char* mDefaultComponentName;
  int mPortAllocMode[2];
  std::atomic<int> mThreadError;
  std::atomic<bool> mInputEosSent;
  std::atomic<bool> mOutputDone;
  std::atomic<bool> mDeactivated;
  std::atomic<bool> mPortReconfiguring;
  SimpleQueue* mOutputQueue;
  android::sp<android::IOMX> mOMX;
  android::IOMX::node_id mNode;
  android::sp<OmxCodecObserver> mObserver;
  android::sp<android::IMemoryHeap> mPmemHeap;
  android::sp<android::MemoryDealer> mDealer[2];
  omx_input_callback mInputCallback;
  void* mInputUser;
  omx_output_callback mOutputCallback;
  void* mOutputUser;
  omx_error_callback mErrorCallback;
  void* mErrorUser;
  std::atomic<int> mState;
  pthread_t mOutputThread;
  sem_t mStateSem;
  sem_t mEventSem;
  sem_t mOutputReadySem;
  sem_t mOutputReturnedSem;
  sem_t mEndOfStreamSem;
  sem_t mOutputThreadExitSem;
  sem_t mEventThreadExitSem;
  int mPortWidth[2];
  int mPortHeight[2];
  std::atomic<bool> mOutputEosReceived;
  std::atomic<bool> mInitialized;
  std::atomic<bool> mOutputThreadStop;
  std::atomic<bool> mOutputThreadRunning;
  // deInit has begun taking the component down: no output buffer is handed
  // to it any more (set under mOutputRecordsLock).
  std::atomic<bool> mStopping{false};
  std::atomic<int> mOutputGeneration{0};
#ifdef FRAMA_NATIVE_WINDOW
  android::sp<android::MetaData> mOutputFormat;
  android::sp<ANativeWindow> mNativeWindow;
  std::recursive_mutex mBufferLock;  // serialises buffer returns
#endif
  // Held while the output records are walked by the output thread or
  // replaced by a port allocation or release, so a reconfiguration never
  // frees a record the output thread still holds.
  std::recursive_mutex mOutputRecordsLock;
};

// Sizes and versions an OMX structure (1.0.0.0).
template <typename T>
void InitOMXParams(T* params) {
  memset(params, 0, sizeof(T));
  params->nSize = sizeof(T);
  params->nVersion.s.nVersionMajor = 1;
  params->nVersion.s.nVersionMinor = 0;
  params->nVersion.s.nRevision = 0;
  params->nVersion.s.nStep = 0;
}

#endif
