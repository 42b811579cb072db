#ifndef PLATFORM_MEDIA_SRC_MEDIA_AVCBUFFEREXTRA_H
#define PLATFORM_MEDIA_SRC_MEDIA_AVCBUFFEREXTRA_H

// The component's own record of a buffer, kept in the header's
// pPlatformPrivate.

#include <OMX_Core.h>

namespace android {

struct BufferExtra {
  bool ownMemory = false;      // pBuffer was allocated by the component
  bool withComponent = false;  // given by empty/fillThisBuffer, not yet returned
};

inline BufferExtra* ExtraOf(OMX_BUFFERHEADERTYPE* h) {
  return static_cast<BufferExtra*>(h->pPlatformPrivate);
}

}  // namespace android

#endif
