#ifndef DECODER_OMXPUBLICINTERFACE_H
#define DECODER_OMXPUBLICINTERFACE_H

// The decoder's flat interface, exported under its C++ (decorated) names.
// A handle is an opaque pointer to one decoder; every function that takes
// it returns 2 for a null handle unless stated otherwise.
//
// Expected order: decoder_create; register callbacks; (native-window build)
// setNativeWindow; omx_interface_init; feed Annex-B access units (start
// codes, one picture per call, parameter sets in-band before the first IDR,
// decoding order) with omx_interface_send_input_data (-1: wait for an input
// buffer and retry); omx_interface_send_end_of_input_flag (-1: the same);
// omx_interface_deinit (blocks until the last frame has gone through the
// output callback, for ever without end of input); omx_interface_destroy.
// Which thread runs each callback: FramaCallbacks.h. A player loop:
// docs/decoder.md, "Playing a stream".

#include <jni.h>

#include "FramaCallbacks.h"
#include "FramaExport.h"
#include "HardwareProbe.h"
#include "ResultCodes.h"

// A connected decoder with both ports set to 320x240, or null with the code
// in *err. A non-null name replaces "OMX.vndr.video.decoder.avc".
FRAMA_EXPORT void* decoder_create(int* err, const char* componentName);
// 1 when the platform lists a component of exactly this name.
FRAMA_EXPORT int omx_component_is_available(const char* componentName);
FRAMA_EXPORT int omx_interface_init(void* handle, int width, int height);
// Blocks until the last frame (or an error); returns the sticky error.
FRAMA_EXPORT int omx_interface_deinit(void* handle);
// Frees the handle (0, also for null).
FRAMA_EXPORT int omx_interface_destroy(void* handle);
FRAMA_EXPORT int omx_interface_register_input_callback(void* handle, omx_input_callback cb,
                                                       void* user);
FRAMA_EXPORT int omx_interface_register_output_callback(void* handle, omx_output_callback cb,
                                                        void* user);
FRAMA_EXPORT int omx_interface_register_error_callback(void* handle, omx_error_callback cb,
                                                       void* user);
FRAMA_EXPORT int omx_decoder_set_input_packing_format(void* handle, int format);
// 0 AVC, 1 MPEG-4, 2 H.263, 3 WMV; 0 or -1.
FRAMA_EXPORT int omx_decoder_set_input_compression_format(void* handle, int format);
// 0 (also after end of input: data dropped), -1 no free input buffer, -2
// refused by the component, 32 more bytes than an input buffer holds.
FRAMA_EXPORT int omx_interface_send_input_data(void* handle, void* data, unsigned int size,
                                               long long timestampUs);
// End of input with a time. The int form only carries times up to 35.8
// minutes; the 64 form any time (both queue the same end-of-stream buffer).
FRAMA_EXPORT int omx_interface_send_end_of_input_flag(void* handle, int timestampUs);
FRAMA_EXPORT int omx_interface_send_end_of_input_flag64(void* handle, long long timestampUs);
FRAMA_EXPORT int omx_interface_reserve_input_buffer(void* handle, void** bufferInfo,
                                                    void** data);
// Queues a reserved buffer as the empty end-of-stream buffer; 0 or -1. The
// long form is 32 bits on the handset; the 64 form carries any time.
FRAMA_EXPORT int omx_interface_send_final_buffer(void* handle, void* bufferInfo,
                                                 long timestampUs);
FRAMA_EXPORT int omx_interface_send_final_buffer64(void* handle, void* bufferInfo,
                                                   long long timestampUs);
// Seeking: flushes both ports, waits until every buffer lent to the
// component is back, drops decoded frames not yet shown and opens the input
// again (also after end of input). The next access units, from an IDR,
// decode as a fresh stream. Returns the sticky error (0 when none; with an
// error set nothing is flushed and decoding stays ended), -32 at once when
// the media service is dead. Client thread only, never from a callback.
FRAMA_EXPORT int omx_interface_flush(void* handle);
FRAMA_EXPORT int omx_interface_error(void* handle);

// Process-wide input semaphore, posted whenever an input buffer comes back.
FRAMA_EXPORT int omx_setup_input_semaphore(void* handle);
FRAMA_EXPORT int semaphoreEmptyBufferPost(void* handle, void* user);
FRAMA_EXPORT int omx_sem_wait();
FRAMA_EXPORT int omx_teardown_input_semaphore();

// Gives the surface's window to the decoder; 1 in every case. Native-window
// build only (FramaWindowApi.cpp): the renderer build neither defines nor
// exports it.
FRAMA_EXPORT int setNativeWindow(void* handle, JNIEnv* env, jobject thiz, jobject surface);

#endif
