#ifndef SUBBITMAP_PIXELSPAN_H
#define SUBBITMAP_PIXELSPAN_H

#include <jni.h>
#include <stddef.h>

namespace subbitmap {

// Bytes of a packed width x height image of 4-byte pixels. Returns false (and
// 0 bytes) for negative sizes or a span that does not fit in memory.
bool PixelSpan(jint width, jint height, size_t* bytes);

// True when the bitmap's pixel storage (height * stride) holds `bytes`.
// A bitmap whose description cannot be read counts as holding nothing.
bool BitmapHolds(JNIEnv* env, jobject bitmap, size_t bytes);

}  // namespace subbitmap

#endif
