#ifndef DECODER_OMXINTERFACEDECODER_H
#define DECODER_OMXINTERFACEDECODER_H

// The H.264 decoder on top of OmxInterface: names the component, chooses how
// each port's buffers are allocated, and runs the event thread that does the
// slow work of OMX events (above all the output port reconfiguration) so
// that binder threads never wait for buffers.

#include <pthread.h>

#include <atomic>

#include "OmxInterface.h"
#include "SimpleQueue.h"

class OmxInterfaceDecoder : public OmxInterface {
 public:
  OmxInterfaceDecoder();
  ~OmxInterfaceDecoder() override;

  // Connects to the service, checks the component and allocates its node.
  // On success *out owns the new decoder; on failure it is null.
  static int Create(OmxInterfaceDecoder** out, const char* componentName);

  void onOmxObserverEvent(android::omx_message const& msg) override;
  void onEvent(OMX_EVENTTYPE event, unsigned long data1, unsigned long data2) override;
  int onCommandComplete(OMX_COMMANDTYPE command, unsigned long port);
  int init(int width, int height) override;

  // 0 AVC, 1 MPEG-4, 2 H.263, 3 WMV; other selectors rewrite the port as is.
  int setInputCompressionFormat(int selector);
  int setInputPackingFormat(int format);
  int setPictureOrder(int order);

  static void* EventMonitorThread(void* self);

 private:
  void eventLoop();
  void handlePortSettingsChanged(unsigned long port, unsigned long what);

  SimpleQueue* mEventQueue;
  pthread_t mEventThread;
  std::atomic<bool> mEventThreadStop;
  std::atomic<bool> mEventThreadRunning;
};

#endif
