/*
 * Builds and edits the two port definitions of the emulated H.264 decoder. The Init functions fill
 * a zeroed header and then the port's defaults. The output port's size, stride, slice height and
 * buffer size always come from SetOutputGeometry, which ApplyPortDefinition also calls when a
 * client changes the picture size. ApplyPortDefinition tells the ports apart by the nPortIndex the
 * header set, so a definition must be initialised before it is edited. IsOutputColorFormat and
 * PortFormatAt both read the same kOutputColors table.
 */
#include "media/AvcPortConfig.h"

#include <string.h>

#include <OMX_VendorExt.h>

namespace android {

namespace {

// Default input buffer size; kMinInputBufferSize is only the floor that a client's smaller request
// is raised to.
const OMX_U32 kInputBufferSize = 256 * 1024;
const OMX_U32 kMinInputBufferSize = 4096;
const int kMaxDimension = 4096;

// Order matters: PortFormatAt numbers these from index 1 in this order, skipping the current
// format.
const OMX_COLOR_FORMATTYPE kOutputColors[] = {
    OMX_VNDR_COLOR_FormatYVU420SemiPlanar,
    OMX_COLOR_FormatYUV420SemiPlanar,
    OMX_COLOR_FormatYUV420Planar,
};

void InitHeader(OMX_PARAM_PORTDEFINITIONTYPE* def, OMX_U32 port) {
  memset(def, 0, sizeof(*def));
  def->nSize = sizeof(*def);
  def->nVersion.s.nVersionMajor = 1;
  def->nVersion.s.nVersionMinor = 1;
  def->nPortIndex = port;
  def->bEnabled = OMX_TRUE;
  def->bPopulated = OMX_FALSE;
  def->eDomain = OMX_PortDomainVideo;
  def->bBuffersContiguous = OMX_FALSE;
  def->nBufferAlignment = 32;
}

}  // namespace

void InitInputPortDefinition(OMX_PARAM_PORTDEFINITIONTYPE* def, int countActual) {
  InitHeader(def, kInputPort);
  def->eDir = OMX_DirInput;
  def->nBufferCountMin = 2;
  // A count of zero or below keeps the default of 4, while nBufferCountMin stays 2 either way.
  def->nBufferCountActual = countActual > 0 ? (OMX_U32)countActual : 4;
  def->nBufferSize = kInputBufferSize;
  def->format.video.cMIMEType = const_cast<char*>("video/avc");
  def->format.video.nFrameWidth = 320;
  def->format.video.nFrameHeight = 240;
  def->format.video.nStride = 320;
  def->format.video.nSliceHeight = 240;
  def->format.video.xFramerate = 30 << 16;
  def->format.video.eCompressionFormat = OMX_VIDEO_CodingAVC;
  def->format.video.eColorFormat = OMX_COLOR_FormatUnused;
}

void InitOutputPortDefinition(OMX_PARAM_PORTDEFINITIONTYPE* def, int width, int height,
                              int countActual, int countMin) {
  InitHeader(def, kOutputPort);
  def->eDir = OMX_DirOutput;
  def->nBufferCountMin = countMin > 0 ? (OMX_U32)countMin : 6;
  def->nBufferCountActual = countActual > 0 ? (OMX_U32)countActual : 6;
  def->format.video.cMIMEType = const_cast<char*>("video/raw");
  def->format.video.xFramerate = 30 << 16;
  def->format.video.eCompressionFormat = OMX_VIDEO_CodingUnused;
  def->format.video.eColorFormat = OMX_VNDR_COLOR_FormatYVU420SemiPlanar;
  SetOutputGeometry(def, width, height);
}

void SetOutputGeometry(OMX_PARAM_PORTDEFINITIONTYPE* def, int width, int height) {
  OMX_VIDEO_PORTDEFINITIONTYPE& v = def->format.video;
  v.nFrameWidth = (OMX_U32)width;
  v.nFrameHeight = (OMX_U32)height;
  // Rounds up to a multiple of 16: 1920x1080 gives stride 1920 and slice height 1088, so
  // nBufferSize is 1920*1088*3/2 = 3133440 bytes.
  v.nStride = (OMX_S32)((width + 15) & ~15);
  v.nSliceHeight = (OMX_U32)((height + 15) & ~15);
  def->nBufferSize = (OMX_U32)v.nStride * v.nSliceHeight * 3 / 2;
}

OMX_ERRORTYPE ApplyPortDefinition(OMX_PARAM_PORTDEFINITIONTYPE* def,
                                  const OMX_PARAM_PORTDEFINITIONTYPE& in) {
  if (in.eDomain != OMX_PortDomainVideo) return OMX_ErrorBadParameter;
  // Checked against the port's own minimum, not the one in `in`, so a client cannot lower it.
  if (in.nBufferCountActual < def->nBufferCountMin) return OMX_ErrorBadParameter;
  const OMX_VIDEO_PORTDEFINITIONTYPE& v = in.format.video;
  if (v.nFrameWidth == 0 || v.nFrameHeight == 0 || v.nFrameWidth > (OMX_U32)kMaxDimension ||
      v.nFrameHeight > (OMX_U32)kMaxDimension) {
    return OMX_ErrorBadParameter;
  }
  if (def->nPortIndex == kOutputPort) {
    if (!IsOutputColorFormat(v.eColorFormat)) return OMX_ErrorUnsupportedSetting;
    if (v.eCompressionFormat != OMX_VIDEO_CodingUnused) return OMX_ErrorUnsupportedSetting;
    def->nBufferCountActual = in.nBufferCountActual;
    def->format.video.eColorFormat = v.eColorFormat;
    def->format.video.xFramerate = v.xFramerate;
    // Stride and slice height in `in` are ignored and recomputed from the frame size; a larger
    // requested buffer size is applied only afterwards, so it is not overwritten.
    SetOutputGeometry(def, (int)v.nFrameWidth, (int)v.nFrameHeight);
    // A client may ask for larger buffers than a picture needs, not smaller.
    if (in.nBufferSize > def->nBufferSize) def->nBufferSize = in.nBufferSize;
    return OMX_ErrorNone;
  }
  // Input: the coding is kept as asked (the component finds out at the first
  // data whether it can decode it); colour formats mean nothing here.
  def->nBufferCountActual = in.nBufferCountActual;
  def->format.video.nFrameWidth = v.nFrameWidth;
  def->format.video.nFrameHeight = v.nFrameHeight;
  def->format.video.nStride = (OMX_S32)v.nFrameWidth;
  def->format.video.nSliceHeight = v.nFrameHeight;
  def->format.video.xFramerate = v.xFramerate;
  def->format.video.eCompressionFormat = v.eCompressionFormat;
  def->format.video.eColorFormat = v.eColorFormat;
  // A request of 1000 bytes, or of zero, becomes 4096; anything above 4096 is kept as asked.
  def->nBufferSize = in.nBufferSize > kMinInputBufferSize ? in.nBufferSize : kMinInputBufferSize;
  return OMX_ErrorNone;
}

bool IsOutputColorFormat(OMX_COLOR_FORMATTYPE color) {
  for (OMX_COLOR_FORMATTYPE c : kOutputColors) {
    if (c == color) return true;
  }
  return false;
}

bool PortFormatAt(const OMX_PARAM_PORTDEFINITIONTYPE& def, OMX_U32 index,
                  OMX_VIDEO_PARAM_PORTFORMATTYPE* out) {
  out->nPortIndex = def.nPortIndex;
  out->nIndex = index;
  out->xFramerate = def.format.video.xFramerate;
  if (def.nPortIndex == kInputPort) {
    if (index != 0) return false;
    out->eCompressionFormat = OMX_VIDEO_CodingAVC;
    out->eColorFormat = OMX_COLOR_FormatUnused;
    return true;
  }
  out->eCompressionFormat = OMX_VIDEO_CodingUnused;
  const OMX_COLOR_FORMATTYPE current = def.format.video.eColorFormat;
  if (index == 0) {
    out->eColorFormat = current;
    return true;
  }
  // Index 0 was the current format; the rest are counted from 1 with the current one skipped. With
  // YUV420Planar current, index 1 is the vendor format, 2 is YUV420SemiPlanar and 3 returns false.
  OMX_U32 i = 1;
  for (OMX_COLOR_FORMATTYPE c : kOutputColors) {
    if (c == current) continue;
    if (i == index) {
      out->eColorFormat = c;
      return true;
    }
    i++;
  }
  return false;
}

}  // namespace android
