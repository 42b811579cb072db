// The flat functions over a decoder handle, and the process-wide input
// semaphore helpers.

#include "OmxPublicInterface.h"

#include <semaphore.h>

#include "DiagLog.h"
#include "OmxInterfaceDecoder.h"

namespace {

// One semaphore per process, shared by every handle: it is set up by omx_setup_input_semaphore,
// posted by semaphoreEmptyBufferPost and waited on by omx_sem_wait.
sem_t sInputSemaphore;

// Casts without checking; the callers below check for null first.
OmxInterfaceDecoder* Decoder(void* handle) { return static_cast<OmxInterfaceDecoder*>(handle); }

}  // namespace

// With a null err, the code is written to a local instead. The output port is set up only after
// the input port has succeeded. If either setup fails, the decoder is deleted, null is returned
// and *err holds that setup's code.
void* decoder_create(int* err, const char* componentName) {
  int local = 0;
  if (err == nullptr) err = &local;
  OmxInterfaceDecoder* decoder = nullptr;
  *err = OmxInterfaceDecoder::Create(&decoder, componentName);
  if (*err != 0) {
    OMX_LOGE("ERROR creating decoder1: %d (%s)", *err, resultDescription(*err));
    return nullptr;
  }
  int rc = decoder->setupPortParameters(kPortIndexInputBuffer, 320, 240, 24);
  if (rc == 0) rc = decoder->setupPortParameters(kPortIndexOutputBuffer, 320, 240, 24);
  if (rc != 0) {
    *err = rc;
    delete decoder;
    OMX_LOGE("ERROR creating decoder2: %d (%s)", rc, resultDescription(rc));
    return nullptr;
  }
  *err = 0;
  return decoder;
}

int omx_component_is_available(const char* componentName) {
  return OmxInterface::OmxComponentCanBeAcquired(componentName);
}

int omx_interface_init(void* handle, int width, int height) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->init(width, height);
}

int omx_interface_deinit(void* handle) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->deInit();
}

// Deleting a null pointer does nothing, so a null handle also returns 0 here.
int omx_interface_destroy(void* handle) {
  delete Decoder(handle);
  return 0;
}

int omx_interface_register_input_callback(void* handle, omx_input_callback cb, void* user) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  Decoder(handle)->setInputCallback(cb, user);
  return 0;
}

int omx_interface_register_output_callback(void* handle, omx_output_callback cb, void* user) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  Decoder(handle)->setOutputCallback(cb, user);
  return 0;
}

int omx_interface_register_error_callback(void* handle, omx_error_callback cb, void* user) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  Decoder(handle)->setErrorCallback(cb, user);
  return 0;
}

int omx_decoder_set_input_packing_format(void* handle, int format) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->setInputPackingFormat(format);
}

int omx_decoder_set_input_compression_format(void* handle, int format) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->setInputCompressionFormat(format);
}

int omx_interface_send_input_data(void* handle, void* data, unsigned int size, long long timestampUs) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->sendInputData(data, size, timestampUs);
}

// The int time is widened to long long, so both end-of-input forms reach the same
// sendEndOfInputFlag.
int omx_interface_send_end_of_input_flag(void* handle, int timestampUs) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->sendEndOfInputFlag(timestampUs);
}

int omx_interface_send_end_of_input_flag64(void* handle, long long timestampUs) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->sendEndOfInputFlag(timestampUs);
}

int omx_interface_reserve_input_buffer(void* handle, void** bufferInfo, void** data) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->reserveInputBuffer(bufferInfo, data);
}

int omx_interface_send_final_buffer(void* handle, void* bufferInfo, long timestampUs) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->sendFinalBuffer(bufferInfo, timestampUs);
}

int omx_interface_send_final_buffer64(void* handle, void* bufferInfo, long long timestampUs) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->sendFinalBuffer(bufferInfo, timestampUs);
}

int omx_interface_flush(void* handle) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->flush();
}

int omx_interface_error(void* handle) {
  if (handle == nullptr) return FRAMA_NO_OMX_INTERFACE_OBJECT;
  return Decoder(handle)->threadError();
}

// The semaphore starts at 0 and is not shared between processes. With a handle, the input callback
// is replaced by the poster, with a null user pointer; with a null handle, the semaphore is only
// initialised.
int omx_setup_input_semaphore(void* handle) {
  sem_init(&sInputSemaphore, 0, 0);
  if (handle != nullptr) Decoder(handle)->setInputCallback(semaphoreEmptyBufferPost, nullptr);
  return 0;
}

int semaphoreEmptyBufferPost(void*, void*) {
  sem_post(&sInputSemaphore);
  return 0;
}

// Blocks until an input buffer has come back (a post), and returns sem_wait's own result.
int omx_sem_wait() { return sem_wait(&sInputSemaphore); }

// Posts once so that a thread blocked in omx_sem_wait can return, then destroys the semaphore.
int omx_teardown_input_semaphore() {
  sem_post(&sInputSemaphore);
  sem_destroy(&sInputSemaphore);
  return 0;
}
