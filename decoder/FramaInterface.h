#ifndef DECODER_FRAMAINTERFACE_H
#define DECODER_FRAMAINTERFACE_H

// Object layer over the flat interface for media players: IFramaWrapper and
// its only implementation CFramaInterface, made and freed by the two plain
// exports createFramaInterface / destroyFramaInterface. Messages go to the
// platform log under the tag "Frama".

#include <jni.h>

#include "FramaExport.h"

class IFramaWrapper {
 public:
  virtual ~IFramaWrapper() {}
  // 1 with a decoder created, -1 otherwise (sizes are only logged).
  virtual int createDecoder(int width, int height) = 0;
  // Starts decoding onto the surface at the size rounded up to 16; 1 or -1.
  virtual int createRender(JNIEnv* env, jobject thiz, jobject surface, int width, int height) = 0;
  // Blocks until the last frame (send end of stream first, or it waits for
  // ever), then frees the decoder; 1.
  virtual int destroyDecoder() = 0;
  virtual int destroyRender() = 0;
  // An omx_output_callback / omx_error_callback (FramaCallbacks.h: threads
  // and locks), registered before createRender.
  virtual int registerOutputCallback(void* callback, void* user) = 0;
  virtual int registerErrorCallback(void* callback, void* user) = 0;
  // One Annex-B access unit; null data sends end of stream. -2 without a
  // decoder, else the flat result (-1: no free input buffer, semWait and
  // send again).
  virtual int sendInputData(void* data, int size, long long timestampUs) = 0;
  virtual int semInit() = 0;
  virtual int semWait() = 0;
  virtual int getLastError() = 0;
  // Seeking (added last, so the earlier slots keep their places): the
  // decoder's flush; the flat result, or -1 without a decoder. Then send
  // access units from an IDR.
  virtual int flush() = 0;
};

class CFramaInterface : public IFramaWrapper {
 public:
  explicit CFramaInterface(int value);
  // Tears down the input semaphore; does not destroy a decoder still present.
  ~CFramaInterface() override;

  int createDecoder(int width, int height) override;
  int createRender(JNIEnv* env, jobject thiz, jobject surface, int width, int height) override;
  int destroyDecoder() override;
  int destroyRender() override;
  int registerOutputCallback(void* callback, void* user) override;
  int registerErrorCallback(void* callback, void* user) override;
  int sendInputData(void* data, int size, long long timestampUs) override;
  int semInit() override;
  int semWait() override;
  int getLastError() override;
  int flush() override;

 private:
  void dropDecoder();
  // Rounds a size up to a multiple of 16 (createRender).
  static int RoundUp16(int value);
  // Initialises the decoder for a w x h picture (already rounded). On a
  // failure logs it, destroys the decoder and answers false.
  bool initForRender(int w, int h);

  int mValue;  // given by the creator; not used
  void* m_pOMXDecoder;
};

extern "C" {
FRAMA_EXPORT CFramaInterface* createFramaInterface(int value);
FRAMA_EXPORT void destroyFramaInterface(IFramaWrapper* wrapper);
}

#endif
