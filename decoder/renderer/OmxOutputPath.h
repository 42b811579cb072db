#ifndef DECODER_RENDERER_OMXOUTPUTPATH_H
#define DECODER_RENDERER_OMXOUTPUTPATH_H

// The renderer build's part of OmxInterface (libFrama9): nothing. Frames go
// through the process-wide FramaRenderer (FramaRenderer.h) by buffer id.
// The native-window build has its own OmxOutputPath.h; CMake puts one of the
// two on each library's include path.

class OmxOutputPath {};

#endif
