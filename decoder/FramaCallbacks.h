#ifndef DECODER_FRAMACALLBACKS_H
#define DECODER_FRAMACALLBACKS_H

// The three client callbacks; each is registered with one user value that is
// passed back unchanged. Register the output and error callbacks before
// omx_interface_init; the input callback may be replaced at any time. Once
// omx_interface_destroy returns, none runs any more. (docs/decoder.md,
// "Which thread runs each callback".)

// An input buffer came back: on a binder thread, with the observer's lock
// held. Also once when the sticky error is first set or the media service's
// death first noticed, on whichever thread saw it (a binder, output, event
// or death-notice thread, or the client's own inside a call), possibly with
// the output records lock held. It must not block or call into the decoder:
// post a semaphore, as semaphoreEmptyBufferPost does.
typedef int (*omx_input_callback)(void* handle, void* user);
// A decoded frame: data points at its 64-bit presentation time in
// microseconds, size is 8, extra is null. Return 1 to show the frame; any
// other value drops it. Runs on the output thread, one frame at a time in
// display order, with no lock of the library held; it must not call
// omx_interface_deinit or omx_interface_destroy (they wait for that thread)
// nor wait for an input buffer.
typedef int (*omx_output_callback)(void* handle, void* data, unsigned int size, void* extra,
                                   void* user);
// Every OMX error event, with its two data words: on a binder thread, with
// the observer's lock held, before the event thread makes the error sticky.
// It must not block or call omx_interface_deinit / omx_interface_destroy.
typedef int (*omx_error_callback)(int code1, int code2, void* user);

#endif
