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
//
// The media service can die under a running decoder (its process crashes
// and is restarted). The interface hears of it from the IOMX binder's death
// notice or from any call answering DEAD_OBJECT; from then on the sticky
// error is DEAD_OBJECT, no wait of any thread goes on, every client call
// returns at once, and deInit and destruction free what the decoder owns
// without calling the dead service.

#include <OMX_Component.h>
#include <OMX_Core.h>
#include <OMX_IVCommon.h>
#include <OMX_Video.h>
#include <binder/IMemory.h>
#include <binder/MemoryDealer.h>
#include <media/IOMX.h>
#include <pthread.h>
#include <semaphore.h>

#include <stdint.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "BufferInfo.h"
#include "FramaCallbacks.h"
#include "OmxCodecObserver.h"
#include "OmxOutputPath.h"  // the build's own: window/ or renderer/
#include "OmxServiceDeath.h"
#include "SimpleQueue.h"

struct ANativeWindow;

constexpr int kPortIndexInputBuffer = 0;
constexpr int kPortIndexOutputBuffer = 1;
// A component's "no time" for a picture (what libavcodec-based components
// hand out): such a frame is neither offered to the client nor shown.
constexpr int64_t kNoTimestampUs = INT64_MIN;

// Frames leave through the build's output path: the native-window build
// (libFrama16) decodes into the client window's buffers, and OmxOutputPath
// is then a MediaBufferObserver holding the window state; the renderer build
// (libFrama9) shows them through an OMX renderer. The shared code calls the
// output hooks below; OmxOutputWindow.cpp or OmxOutputRenderer.cpp defines
// them, one per library (chosen in CMakeLists.txt).
class OmxInterface : public OmxCodecObserverDelegate, public OmxOutputPath {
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
  // Seeking (OmxInterfaceFlush.cpp): both ports flushed with the OMX flush
  // command, every lent buffer back, unshown frames dropped, the input open
  // again; the output thread is started again when the stream had ended.
  // Returns the sticky error; DEAD_OBJECT at once when the service dies.
  virtual int flush();

  // Connection and configuration.
  int acquireOmxFromMediaPlayer();
  int queryForOmxComponent(const char* name);
  static int OmxComponentCanBeAcquired(const char* name);
  static int OmxComponentCanBeAcquired(const char* name, int& code);
  int setupIOMXConnections();
  int setupPortParameters(int port, int width, int height, int fps);
  void debugPortParameters(int port);
  // Native-window build only (OmxOutputWindow.cpp, OmxInterfaceWindow.cpp).
  android::status_t setVideoPortFormatType(int port, OMX_VIDEO_CODINGTYPE coding,
                                           OMX_COLOR_FORMATTYPE color);
  android::status_t setVideoOutputFormat(int width, int height);
  // Describes the decoded pictures (mOutputFormat) and sets the window crop;
  // 0, or 9 when the component reports a crop that cannot be shown.
  int initOutputFormat();

  // Buffers and data flow.
  int allocateBuffersOnPort(int port);
  int freeBuffersOnPort(unsigned long port);
  bool portBuffersHaveBeenReturned(int port);
  int reserveInputBuffer(void** bufferInfo, void** data);
  // Copies `size` bytes into a free input buffer. More bytes than the buffer
  // holds are refused with 32 (nothing is copied or queued).
  int sendInputData(void* data, unsigned int size, long long timestampUs);
  int sendFinalBuffer(void* bufferInfo, long long timestampUs);
  int sendEndOfInputFlag(long long timestampUs);
  int fillOutputBuffer(BufferInfo* info);
  int fillOutputBuffers();
  void returnIomxOutputBuffer(void* bufferId);
  int callOutputCallbackFunction(void* data, unsigned int size, void* extra);
  void callErrorCallbackFunction(int code1, int code2);
  // The client's error callback alone, for the library's own reports.
  void notifyErrorCallback(int code1, int code2);
  // Records the first error of any thread (later codes are ignored), wakes a
  // client waiting for input, and posts every semaphore a decoding thread or
  // deInit may be waiting on, so none waits for work that will not come.
  void setThreadError(int code);
  int threadError() const { return mThreadError.load(); }
  // The library's own finding that ends decoding: as setThreadError, and
  // when it is the first error the client's error callback gets (code,
  // detail) before any waiter (deInit) is released.
  void reportError(int code, int detail);

  // The media service died: the sticky error becomes DEAD_OBJECT (unless an
  // earlier error stuck), every semaphore a thread may wait on is posted,
  // and one error line names the phase the decoder was in. Any thread, any
  // number of times: each call returns with the error set and serviceDied()
  // true; only the first logs and wakes.
  void onServiceDied();
  // Also true in the instant between the sticky error and the flag.
  bool serviceDied() const {
    return mServiceDied.load() || mThreadError.load() == android::DEAD_OBJECT;
  }
  // A service call's status, passed through; DEAD_OBJECT is noted first.
  android::status_t omxStatus(android::status_t err);
  static void* DataOutputThread(void* self);

  // Client callbacks. The input callback may be registered while a death
  // notice calls it, hence its lock.
  void setInputCallback(omx_input_callback cb, void* user);
  void callInputCallback();
  void setOutputCallback(omx_output_callback cb, void* user);
  void setErrorCallback(omx_error_callback cb, void* user);

  // Frame output, native-window build only (OmxInterfaceWindow.cpp);
  // signalBufferReturned is OmxOutputPath's there.
  int setNativeWindow(android::sp<ANativeWindow> const& window);
  void initRenderer();
  void initNativeWindowCrop();
  android::status_t allocateOutputBuffersFromNativeWindow(int port);
  BufferInfo* dequeueBufferFromNativeWindow();
  android::status_t cancelBufferToNativeWindow(BufferInfo* info);
  int renderByNativeWindow(android::MediaBuffer* buffer);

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
  // A crop the component reported, against the picture it belongs to: 0
  // when it can be shown; else logs it, makes 9 the sticky error, tells the
  // client's error callback (9, 0) and returns 9. The crop comes from the
  // stream, so it is refused, never asserted.
  int checkOutputCrop(const OMX_CONFIG_RECTTYPE& rect, const OMX_VIDEO_PORTDEFINITIONTYPE& video);

 protected:
  friend class OmxOutputPath;

  // Output hooks, defined by the build's output path.
  // init's step before the buffers are allocated (port formats, the output
  // description, graphic buffers); 0 or a platform status.
  int startOutputPath(int width, int height);
  // Buffers allocated on the output port: true when the output path
  // allocated them itself, with the outcome in *result.
  bool allocateOutputPathBuffers(int port, int* result);
  // The output port is about to be given new buffers after a
  // reconfiguration; 0, or a code that ends decoding (an impossible crop).
  int outputPortRenewed();
  // Buffers freed on the output port: called once before its records go
  // (records lock held), then for each record of either port whose buffer
  // was released.
  void outputBuffersFreeing();
  void releasePortBuffer(unsigned long port, BufferInfo* info);
  // Before an output buffer is lent to the component; 0 or 8.
  int prepareOutputBuffer(BufferInfo* info);
  // A buffer filled: the output path's bookkeeping for the frame (records
  // lock held).
  void describeFilledBuffer(BufferInfo* info, android::omx_message const& msg);
  // A frame to show: the client's callback answered 1 and the record is
  // OWNED_BY_CLIENT (output thread, no lock held).
  void showFrame(BufferInfo* info);
  // The destructor's release of the output path's objects.
  void releaseOutputPath();

  // Where the decoder is, for the line that reports the service's death.
  enum Phase { kConnecting, kCreated, kStarting, kDecoding, kDraining, kStopping, kStopped };

  void InitCallbacksForThreadExit();
  // Waits that need no semaphore of their own (a flush): the wake counter
  // grows on every buffer return, command completion, error and death, and
  // the waiter looks again. The predicate runs with no lock of this object
  // held by the wait, so it may take the records or input lock.
  template <typename Pred>
  void waitForChange(Pred done);
  void wakeChangeWaiters();
  // Flush steps (OmxInterfaceFlush.cpp).
  bool flushStopped() const;
  bool inputBuffersBack();
  void dropQueuedOutput();
  void restartOutputThread();
  // End of the stream seen by the output thread: reports a stream of which
  // no access unit gave a picture.
  void checkStreamDecodable();
  // Detaches the observer and the death recipient from this object (no
  // message or notice reaches it after this); called first by destructors.
  void detachFromService();
  void setPhase(Phase phase) { mPhase.store(phase); }
  const char* phaseName() const;
  // rc, or DEAD_OBJECT when rc is a failure and the service has died.
  int deathOr(int rc) const { return rc != 0 && serviceDied() ? android::DEAD_OBJECT : rc; }
  // Posts every semaphore a thread of this decoder may wait on.
  void wakeAllWaiters();
  // deInit's walk of the component to Loaded with every output buffer
  // back; 0, 20 when a command is refused. Stops when the service dies.
  int stopComponent();
  BufferInfo* findBuffer(int port, android::IOMX::buffer_id id);
  bool sendState(OMX_STATETYPE state);
  // Waits on mStateSem until the component reports `state` or the service
  // dies; with stopOnError also until the sticky error is set (so a start
  // that fails in the component does not wait for ever).
  void waitForState(OMX_STATETYPE state, bool stopOnError);
  void outputLoop();
  // Fill-buffer-done for a known record (records lock held): records the
  // frame, queues it for the output thread, and tells a waiting drain.
  void collectFilledBuffer(BufferInfo* info, android::omx_message const& msg);
  // fillBuffer on one record (records lock held); 0 or 8.
  int lendOutputBuffer(BufferInfo* info);
  // The steps of allocateOutputBuffersFromNativeWindow (native-window
  // build); platform statuses.
  android::status_t setNativeWindowGeometry(const OMX_PARAM_PORTDEFINITIONTYPE& def);
  android::status_t setNativeWindowUsage(int port);
  android::status_t setNativeWindowBufferCount(OMX_PARAM_PORTDEFINITIONTYPE* def,
                                               int* minUndequeued);
  android::status_t registerNativeWindowBuffers(int port, const OMX_PARAM_PORTDEFINITIONTYPE& def);
  // Moves every queued output record into mOutputBatch (the output thread
  // then owns them until finishOutputBatch).
  void takeOutputBatch();
  void deliverOutput(BufferInfo* info, SimpleQueue* refill);
  void finishOutputBatch(SimpleQueue* refill);
  // Frees the port's records; the records lock is held once, by the caller.
  int freeBuffersLocked(unsigned long port);
  // Input record hand-over. With mInputLock held: the first record the
  // client may fill (with takeReserved also one it reserved), or null;
  // marking one lent to the component. Taking a refused one back (takes the
  // lock): free again, or still reserved when the client had reserved it.
  BufferInfo* findFreeInputBuffer(bool takeReserved);
  void lendInputBuffer(BufferInfo* info);
  void returnRefusedInput(BufferInfo* info, bool reserved);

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
  // A flush is under way: no output buffer is lent, and frames that come
  // back are dropped instead of offered (set under mOutputRecordsLock).
  std::atomic<bool> mFlushing{false};
  std::atomic<int> mFlushCompletions{0};  // OMX_CommandFlush completions seen
  // Flushed and nothing sent since: deInit has no last frame to wait for.
  std::atomic<bool> mIdleSinceFlush{false};
  std::atomic<unsigned> mChangeCount{0};
  std::mutex mChangeLock;  // leaf lock of the wake counter's condition
  std::condition_variable mChangeCond;
  // Access units sent and pictures the component gave since init.
  std::atomic<unsigned> mUnitsSent{0};
  std::atomic<unsigned> mPicturesOut{0};
  unsigned mUntimedFrames = 0;  // output thread
  // Linked to the IOMX binder from acquiring the service until destruction.
  android::sp<OmxDeathRecipient> mDeathRecipient;
  std::atomic<bool> mServiceDied{false};
  std::atomic<bool> mDeathReported{false};  // the line is logged and waiters woken once
  std::atomic<int> mPhase{kConnecting};
  // Guards the output record list against allocation and release, and the
  // hand-over of output records to the component (mStopping and
  // mPortReconfiguring change under it). Never held while the client's
  // output callback runs or a frame is shown.
  std::recursive_mutex mOutputRecordsLock;
  // The output thread holds records taken from mOutputQueue (mOutputBatch
  // non-empty) from taking them until it is done with them; a port release
  // waits for that, and for records still queued to be delivered while the
  // thread runs (under mOutputRecordsLock).
  std::condition_variable_any mOutputBatchDone;
  std::vector<BufferInfo*> mOutputBatch;  // output thread
  bool mOutputBatchBusy = false;
  bool mOutputThreadExited = false;
  // Serialises the hand-over of input records between the client thread and
  // the binder thread returning them (mBusy and mStatus change together).
  std::mutex mInputLock;
  std::mutex mInputCallbackLock;  // the input callback pair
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
