/*
 * Shows decoded output buffers through an IOMXRenderer and then returns them to the decoder. A
 * rendered buffer stays out of the decoder until two later frames have been rendered; the two
 * slots hold those ids, and the id pushed out is handed back after gRenderLock is released.
 * frama_render_output renders with the global renderer that frama_replace_renderer installs, while
 * omx_surface_render takes the renderer as an argument. Before each frame, followOutputSize
 * rebuilds the renderer when the decoder's output generation changes to a new buffer layout.
 */
#include "FramaRenderer.h"

#include <OMX_VendorExt.h>

#include <mutex>

#include "DiagLog.h"
#include "HardwareProbe.h"
#include "OmxInterfaceDecoder.h"
#include "TimeUtils.h"

// The renderer used by frama_render_output; read and replaced only with gRenderLock held.
FramaRenderer* g_pRenderForAndroid23 = nullptr;

namespace {

// Guards g_pRenderForAndroid23 and the two hand-back slots between the
// output thread and the client's createRender / destroyRender. Never held
// while a buffer is handed back to the decoder (that takes the decoder's
// output records lock).
std::mutex gRenderLock;

// Ids of the last two rendered buffers; older first.
void* sOlderRendered = nullptr;
void* sNewerRendered = nullptr;

// Null handles and ids are skipped, so empty slots can be passed in as they stand.
void HandBack(void* handle, void* bufferId) {
  if (handle == nullptr || bufferId == nullptr) return;
  static_cast<OmxInterface*>(static_cast<OmxInterfaceDecoder*>(handle))
      ->returnIomxOutputBuffer(bufferId);
}

void LogRender(unsigned int size, void* renderer, void* bufferId) {
  OMX_LOGT("omx_surface_render %d %x %x", static_cast<int>(size),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(renderer)),
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(bufferId)));
}

// Shows the buffer and moves it into the hand-back slots; the id that leaves
// them is stored in *dueBack for the caller to hand back once the lock is
// released. gRenderLock held.
int RenderLocked(void* handle, unsigned int size, void* bufferId, void* renderer, void** dueBack) {
  *dueBack = nullptr;
  // Zero or negative sizes show nothing and return 1; the slots are unchanged and nothing falls
  // due.
  if (static_cast<int>(size) <= 0) return 1;
  FramaRenderer* r = static_cast<FramaRenderer*>(renderer);
  // Return value 2 means nothing is there to show the frame.
  if (r == nullptr) return 2;
  r->followOutputSize(handle);
  if (r->mRenderer == nullptr) return 2;
  r->mRenderer->render(bufferId);
  r->mRenderedFrames += 1;
  *dueBack = sOlderRendered;
  sOlderRendered = sNewerRendered;
  sNewerRendered = bufferId;
  return 1;
}

// The lock is released at the end of the inner scope, before the hand-back.
int Render(void* handle, unsigned int size, void* bufferId, void* renderer) {
  void* dueBack = nullptr;
  int rc;
  {
    std::lock_guard<std::mutex> hold(gRenderLock);
    rc = RenderLocked(handle, size, bufferId, renderer, &dueBack);
  }
  HandBack(handle, dueBack);
  return rc;
}

}  // namespace

// The start time and frame count feed the rate that delete_renderer logs.
FramaRenderer::FramaRenderer(android::sp<android::IOMXRenderer> renderer)
    : mStartTimeMs(time_utils::_getTickCount_msec()), mRenderedFrames(0), mRenderer(renderer) {}

FramaRenderer::~FramaRenderer() {
  // The global reference is deleted only when one was made and this thread can get a JNI
  // environment.
  if (mGlobalSurface && mVm != nullptr) {
    JNIEnv* env = nullptr;
    if (mVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) == JNI_OK && env != nullptr) {
      env->DeleteGlobalRef(mSurface);
    }
  }
}

void FramaRenderer::rememberSurface(JNIEnv* env, jobject surface, OMX_COLOR_FORMATTYPE color,
                                    int generation) {
  mColorFormat = color;
  mGeneration = generation;
  mSurface = surface;
  // Without an environment, or when NewGlobalRef fails, the caller's reference is kept unowned and
  // mGlobalSurface stays false.
  if (env != nullptr && surface != nullptr && env->GetJavaVM(&mVm) == JNI_OK) {
    mSurface = env->NewGlobalRef(surface);
    mGlobalSurface = mSurface != nullptr;
  }
}

void FramaRenderer::rememberSize(int encodedWidth, int encodedHeight) {
  mEncodedWidth = encodedWidth;
  mEncodedHeight = encodedHeight;
}

void FramaRenderer::followOutputSize(void* handle) {
  if (handle == nullptr) return;
  OmxInterfaceDecoder* decoder = static_cast<OmxInterfaceDecoder*>(handle);
  const int generation = decoder->outputGeneration();
  // The generation is recorded before the lookup, so a failed lookup or a failed creation is not
  // retried until the generation changes again.
  if (generation == mGeneration) return;
  mGeneration = generation;
  OMX_PARAM_PORTDEFINITIONTYPE def;
  if (decoder->getPortDefinition(kPortIndexOutputBuffer, &def) != android::OK) return;
  const OMX_VIDEO_PORTDEFINITIONTYPE& video = def.format.video;
  // Stride and slice height take precedence over the frame size. A 1920x1080 frame with a slice
  // height of 1088 is laid out as 1920x1088.
  const int encodedWidth =
      video.nStride > 0 ? static_cast<int>(video.nStride) : static_cast<int>(video.nFrameWidth);
  const int encodedHeight = video.nSliceHeight > 0 ? static_cast<int>(video.nSliceHeight)
                                                   : static_cast<int>(video.nFrameHeight);
  // Only the crop changed (the client gave the picture size, rounded up):
  // the buffers are laid out as before and the client's display size holds.
  if (encodedWidth == mEncodedWidth && encodedHeight == mEncodedHeight) return;
  // A new picture size: shown at the picture's visible size.
  int displayWidth = static_cast<int>(video.nFrameWidth);
  int displayHeight = static_cast<int>(video.nFrameHeight);
  OMX_CONFIG_RECTTYPE crop;
  InitOMXParams(&crop);
  crop.nPortIndex = kPortIndexOutputBuffer;
  if (decoder->omxStatus(decoder->omx()->getConfig(decoder->node(), OMX_IndexConfigCommonOutputCrop,
                                                  &crop, sizeof(crop))) == android::OK &&
      crop.nLeft == 0 && crop.nTop == 0 && crop.nWidth > 0 && crop.nHeight > 0) {
    displayWidth = static_cast<int>(crop.nWidth);
    displayHeight = static_cast<int>(crop.nHeight);
  }
  JNIEnv* env = nullptr;
  bool attached = false;
  // The renderer needs an environment on the output thread. This thread is attached only when it
  // had none, and only a thread attached here is detached again.
  if (mVm != nullptr && mVm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
    attached = mVm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) == JNI_OK;
  }
  OMX_LOGT("%s %d %d %d %d", decoder->componentName(), encodedWidth, encodedHeight, displayWidth,
           displayHeight);
  android::sp<android::IOMXRenderer> renderer = decoder->omx()->createRendererFromJavaSurface(
      env, mSurface, decoder->componentName(), mColorFormat, encodedWidth, encodedHeight,
      displayWidth, displayHeight, 0);
  if (attached) mVm->DetachCurrentThread();
  if (renderer == nullptr) {
    OMX_LOGE("Create VIDEO RENDERER Fail!");
    return;  // keep showing through the old renderer
  }
  OMX_LOGT("Create VIDEO RENDERER Succ!");
  // The new sizes are recorded only after a renderer was created, so a failure keeps both the old
  // renderer and its sizes.
  mRenderer = renderer;
  rememberSize(encodedWidth, encodedHeight);
}

// Clears the slots without handing their ids back.
void frama_reset_render_slots() {
  std::lock_guard<std::mutex> hold(gRenderLock);
  sOlderRendered = nullptr;
  sNewerRendered = nullptr;
}

FramaRenderer* omx_interface_create_renderer(void* handle, JNIEnv* env, jobject surface,
                                             int encodedWidth, int encodedHeight,
                                             int displayWidth, int displayHeight, int) {
  if (handle == nullptr) return nullptr;
  OmxInterfaceDecoder* decoder = static_cast<OmxInterfaceDecoder*>(handle);
  OMX_VIDEO_PARAM_PORTFORMATTYPE format;
  InitOMXParams(&format);
  format.nPortIndex = kPortIndexOutputBuffer;
  format.nIndex = 0;
  // The colour comes from output format index 0. When that query fails, the default depends on the
  // hardware base version.
  OMX_COLOR_FORMATTYPE color;
  if (decoder->omxStatus(decoder->omx()->getParameter(decoder->node(), OMX_IndexParamVideoPortFormat,
                                                     &format, sizeof(format))) == android::OK) {
    color = format.eColorFormat;
  } else {
    OMX_LOGE("SETUP VIDEO RENDERER: Could not get port definition color type; defaulting");
    color = getHardwareBaseVersion() == 4 ? VOMX_COLOR_FormatYUV420PackedSemiPlanar64x32Tile2m8ka
                                          : OMX_COLOR_FormatYUV420SemiPlanar;
  }
  OMX_LOGT("VIDEO RENDERER COLOR FORMAT IS %d", static_cast<int>(color));
  const char* name = decoder->componentName();
  OMX_LOGT("%s %d %d %d %d", name, encodedWidth, encodedHeight, displayWidth, displayHeight);
  android::sp<android::IOMXRenderer> renderer = decoder->omx()->createRendererFromJavaSurface(
      env, surface, name, color, encodedWidth, encodedHeight, displayWidth, displayHeight, 0);
  if (renderer == nullptr) {
    OMX_LOGE("Create VIDEO RENDERER Fail!");
    return nullptr;
  }
  OMX_LOGT("Create VIDEO RENDERER Succ!");
  FramaRenderer* result = new FramaRenderer(renderer);
  // The current generation is recorded, so the first frames do not rebuild the renderer straight
  // away.
  result->rememberSurface(env, surface, color, decoder->outputGeneration());
  result->rememberSize(encodedWidth, encodedHeight);
  return result;
}

int omx_surface_render(void* handle, void*, unsigned int size, void* bufferId, void* renderer) {
  LogRender(size, renderer, bufferId);
  return Render(handle, size, bufferId, renderer);
}

// Same as omx_surface_render, without the trace line.
int omx_surface_render_immediate(void* handle, void*, unsigned int size, void* bufferId,
                                 void* renderer) {
  return Render(handle, size, bufferId, renderer);
}

int delete_renderer(FramaRenderer* renderer) {
  if (renderer == nullptr) return 0;
  unsigned elapsed = time_utils::_getTickCount_msec() - renderer->mStartTimeMs;
  // The rate covers the renderer's whole life; an elapsed time of 0 is treated as 1 ms.
  PERF_LOG("====OMXRender Fps: %.2f====\n",
           renderer->mRenderedFrames * 1000.0 / (elapsed == 0 ? 1 : elapsed));
  renderer->mRenderer.clear();
  delete renderer;
  return 0;
}

int frama_render_output(void* handle, void* data, unsigned int size, void* bufferId) {
  (void)data;
  void* dueBack[3] = {nullptr, nullptr, nullptr};
  int rc;
  {
    std::lock_guard<std::mutex> hold(gRenderLock);
    LogRender(size, g_pRenderForAndroid23, bufferId);
    rc = RenderLocked(handle, size, bufferId, g_pRenderForAndroid23, &dueBack[0]);
    // With no renderer to show frames, both held ids and the new one are handed back, and the
    // slots are emptied.
    if (rc == 2) {
      // Nothing shows frames: every waiting buffer goes back at once.
      dueBack[0] = sOlderRendered;
      dueBack[1] = sNewerRendered;
      dueBack[2] = bufferId;
      sOlderRendered = sNewerRendered = nullptr;
    }
  }
  for (void* id : dueBack) HandBack(handle, id);
  return rc;
}

void frama_replace_renderer(FramaRenderer* renderer) {
  std::lock_guard<std::mutex> hold(gRenderLock);
  // Passing the current renderer again keeps it alive, and passing null clears it after the old
  // one is deleted.
  if (g_pRenderForAndroid23 != nullptr && g_pRenderForAndroid23 != renderer) {
    delete_renderer(g_pRenderForAndroid23);
  }
  g_pRenderForAndroid23 = renderer;
}
