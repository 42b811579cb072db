#ifndef DECODER_FRAMARENDERER_H
#define DECODER_FRAMARENDERER_H

// Output of the OMX-renderer build: decoded buffers stay in shared memory
// and are shown by the media server's IOMXRenderer, by buffer id. A shown
// buffer goes back to the decoder after two more frames have been shown.
// One renderer per process (g_pRenderForAndroid23); not thread-safe.

#include <jni.h>
#include <utils/Errors.h>  // status_t, used by IOMX.h
#include <media/IOMX.h>

#include "FramaExport.h"

class FramaRenderer {
 public:
  FRAMA_EXPORT explicit FramaRenderer(android::sp<android::IOMXRenderer> renderer);

  ~FramaRenderer();

  unsigned mStartTimeMs;
  int mRenderedFrames;
  android::sp<android::IOMXRenderer> mRenderer;

  // Where the renderer shows, kept so that it can be made again for a new
  // picture size after the decoder's output port was reconfigured.
  void rememberSurface(JNIEnv* env, jobject surface, OMX_COLOR_FORMATTYPE color, int generation);
  // The buffer layout (stride, slice height) the renderer reads.
  void rememberSize(int encodedWidth, int encodedHeight);
  // After the decoder's output port came back from a reconfiguration: when
  // the buffers' layout changed (a new picture size), makes the renderer
  // again for it, showing the picture's crop; when only the crop changed,
  // keeps the renderer and so the display size the client gave.
  void followOutputSize(void* handle);

 private:
  JavaVM* mVm = nullptr;
  jobject mSurface = nullptr;  // global reference when a JVM is present
  bool mGlobalSurface = false;
  OMX_COLOR_FORMATTYPE mColorFormat = OMX_COLOR_FormatUnused;
  int mGeneration = 0;
  int mEncodedWidth = 0;
  int mEncodedHeight = 0;
};

extern FramaRenderer* g_pRenderForAndroid23;

// A renderer for the decoder's output on the surface, or null. The last
// argument is ignored.
FRAMA_EXPORT FramaRenderer* omx_interface_create_renderer(void* handle, JNIEnv* env,
                                                          jobject surface, int encodedWidth,
                                                          int encodedHeight, int displayWidth,
                                                          int displayHeight, int unused);
// Shows the buffer `bufferId` (size > 0) and hands the buffer shown two
// frames earlier back to the decoder. 1, or 2 for a null renderer.
FRAMA_EXPORT int omx_surface_render(void* handle, void* data, unsigned int size, void* bufferId,
                                    void* renderer);
FRAMA_EXPORT int omx_surface_render_immediate(void* handle, void* data, unsigned int size,
                                              void* bufferId, void* renderer);
// Logs the frame rate of the run and frees the renderer; 0.
FRAMA_EXPORT int delete_renderer(FramaRenderer* renderer);

// Forgets the two buffers waiting to go back (their records are gone).
void frama_reset_render_slots();

// The output thread's way to show a frame: renders through the current
// g_pRenderForAndroid23 under the renderer lock. Without a renderer the
// frame is not shown and its buffer (and those waiting in the hand-back
// slots) go straight back to the decoder, so decoding never starves.
int frama_render_output(void* handle, void* data, unsigned int size, void* bufferId);
// Replaces (or, with null, removes) the current renderer under the same
// lock, deleting the previous one; safe while an output thread renders.
void frama_replace_renderer(FramaRenderer* renderer);

#endif
