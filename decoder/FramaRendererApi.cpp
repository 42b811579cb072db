// The wrapper's output in the renderer build (libFrama9): frames are shown
// by the process-wide FramaRenderer made from the client's surface.

#include <stdint.h>

#include "FramaInterface.h"
#include "FramaLog.h"
#include "FramaRenderer.h"
#include "OmxPublicInterface.h"

// The picture size is passed twice: as w and h, each rounded up by RoundUp16, for the encoded
// buffer layout, and unrounded as the display size. The call returns 1 when a renderer was made
// and -1 otherwise.
int CFramaInterface::createRender(JNIEnv* env, jobject thiz, jobject surface, int width, int height) {
  (void)thiz;
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO, "Should not call createRender() because m_pOMXDecoder is NULL!");
    return -1;
  }
  const int w = RoundUp16(width);
  const int h = RoundUp16(height);
  if (!initForRender(w, h)) return -1;
  // The old renderer is removed and the hand-back slots are forgotten before the new one is made.
  // Until it is installed, frama_render_output hands each frame straight back to the decoder.
  frama_replace_renderer(nullptr);
  frama_reset_render_slots();
  FramaRenderer* renderer =
      omx_interface_create_renderer(m_pOMXDecoder, env, surface, w, h, width, height, 0);
  frama_replace_renderer(renderer);
  if (renderer != nullptr) {
    FRAMA_ALOG(ANDROID_LOG_DEBUG, "Create RenderForAndroid23 addr=%x",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(renderer)));
    return 1;
  }
  FRAMA_ALOG(ANDROID_LOG_ERROR,
             "Create RenderForAndroid23 failed, and we destroy m_pOMXDecoder to avoid wrong call!");
  // Dropping the decoder makes any later createRender stop at the null check above.
  dropDecoder();
  return -1;
}

// Removing the renderer also deletes it. The output thread then returns frames to the decoder
// without showing them.
int CFramaInterface::destroyRender() {
  frama_replace_renderer(nullptr);
  return 1;
}
