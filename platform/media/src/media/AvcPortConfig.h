#ifndef PLATFORM_MEDIA_SRC_MEDIA_AVCPORTCONFIG_H
#define PLATFORM_MEDIA_SRC_MEDIA_AVCPORTCONFIG_H

// The two ports of the emulated H.264 decoder: their definitions, what a
// client may change in them, and the output port's colour formats.

#include <OMX_Component.h>
#include <OMX_Core.h>
#include <OMX_Video.h>

namespace android {

enum { kInputPort = 0, kOutputPort = 1, kPortCount = 2 };

// Defaults: input 4 buffers (2 at least) of 256 KiB; output 6 buffers (6 at
// least) of one picture each. Zero arguments keep the defaults.
void InitInputPortDefinition(OMX_PARAM_PORTDEFINITIONTYPE* def, int countActual);
void InitOutputPortDefinition(OMX_PARAM_PORTDEFINITIONTYPE* def, int width, int height,
                              int countActual, int countMin);

// Sets the output picture size and everything that follows from it: stride
// and slice height (rounded up to 16) and the buffer size (4:2:0, 12 bits a
// pixel of stride x slice height).
void SetOutputGeometry(OMX_PARAM_PORTDEFINITIONTYPE* def, int width, int height);

// Takes what a client may set from `in` into `def`: buffer count (not below
// the minimum), frame size, frame rate, formats and, on the input port, a
// larger buffer size. Returns OMX_ErrorNone or why the definition was refused.
OMX_ERRORTYPE ApplyPortDefinition(OMX_PARAM_PORTDEFINITIONTYPE* def,
                                  const OMX_PARAM_PORTDEFINITIONTYPE& in);

// Whether the output port can write pictures in `color`.
bool IsOutputColorFormat(OMX_COLOR_FORMATTYPE color);
// Entry `index` of a port's format list: the input port has AVC only; the
// output port lists its current colour format first, then the others.
// false past the end.
bool PortFormatAt(const OMX_PARAM_PORTDEFINITIONTYPE& def, OMX_U32 index,
                  OMX_VIDEO_PARAM_PORTFORMATTYPE* out);

}  // namespace android

#endif
