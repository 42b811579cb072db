#ifndef DECODER_FRAMAEXPORT_H
#define DECODER_FRAMAEXPORT_H

// The libraries are built with hidden visibility: only declarations marked
// FRAMA_EXPORT are exported, and those are exactly the decoder's interface
// (the flat functions, the wrapper factory, the log writer operations and,
// in libFrama9, the renderer functions). decoder/tests/ExportedSymbols.txt
// lists them as they appear in each library.

#define FRAMA_EXPORT __attribute__((visibility("default")))

#endif
