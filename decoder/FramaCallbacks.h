#ifndef DECODER_FRAMACALLBACKS_H
#define DECODER_FRAMACALLBACKS_H

// The three client callbacks; each is registered with one user value that is
// passed back unchanged.

// An input buffer came back (binder thread), or the sticky error was set.
typedef int (*omx_input_callback)(void* handle, void* user);
// A decoded frame: data points at its 64-bit presentation time in
// microseconds, size is 8, extra is null. Return 1 to show the frame; any
// other value drops it. Runs on the output thread with the output queue
// locked: it must not call back into the handle's output path.
typedef int (*omx_output_callback)(void* handle, void* data, unsigned int size, void* extra,
                                   void* user);
// Every OMX error event, with its two data words (binder thread).
typedef int (*omx_error_callback)(int code1, int code2, void* user);

#endif
