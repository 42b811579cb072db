// OmxInterface's output path in the renderer build (libFrama9): output
// buffers stay in shared memory and a shown frame is rendered by buffer id
// through the process-wide FramaRenderer, which hands it back later.

#include "FramaRenderer.h"
#include "OmxInterface.h"

int OmxInterface::startOutputPath(int, int) { return 0; }

bool OmxInterface::allocateOutputPathBuffers(int, int*) { return false; }

int OmxInterface::outputPortRenewed() {
  // The renderer is made again from the port when the next frame is shown;
  // a crop that cannot be shown ends decoding first.
  OMX_PARAM_PORTDEFINITIONTYPE def;
  if (getPortDefinition(kPortIndexOutputBuffer, &def) != android::OK) return 0;
  OMX_CONFIG_RECTTYPE rect;
  InitOMXParams(&rect);
  rect.nPortIndex = kPortIndexOutputBuffer;
  if (omxStatus(mOMX->getConfig(mNode, OMX_IndexConfigCommonOutputCrop, &rect, sizeof(rect))) !=
      android::OK) {
    return 0;
  }
  return checkOutputCrop(rect, def.format.video);
}

void OmxInterface::outputBuffersFreeing() {
  // Ids waiting to go back to the component die with their records.
  frama_reset_render_slots();
}

void OmxInterface::releasePortBuffer(unsigned long, BufferInfo*) {}

int OmxInterface::prepareOutputBuffer(BufferInfo*) { return 0; }

void OmxInterface::describeFilledBuffer(BufferInfo*, android::omx_message const&) {}

void OmxInterface::showFrame(BufferInfo* info) {
  frama_render_output(static_cast<void*>(this), info->mOutputData, info->mFilledLength,
                      info->mBufferId);
}

void OmxInterface::releaseOutputPath() {}
