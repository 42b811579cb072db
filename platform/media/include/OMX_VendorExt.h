#ifndef PLATFORM_OMX_VENDOREXT_H
#define PLATFORM_OMX_VENDOREXT_H

// Vendor colour formats of the handset's OMX components, next to the
// standard OpenMAX IL 1.1 headers (which cannot carry them in their enums).

#include <OMX_IVCommon.h>

#define OMX_TI_COLOR_FormatYUV420PackedSemiPlanar ((OMX_COLOR_FORMATTYPE)0x7F000100)
// Y plane, then one plane of interleaved V,U samples (NV21).
#define OMX_VNDR_COLOR_FormatYVU420SemiPlanar ((OMX_COLOR_FORMATTYPE)0x7FA30C00)
// YUV 4:2:0 semi-planar in 64x32 tiles, planes aligned to 8 KiB.
#define VOMX_COLOR_FormatYUV420PackedSemiPlanar64x32Tile2m8ka ((OMX_COLOR_FORMATTYPE)0x7FA30C03)

#endif
