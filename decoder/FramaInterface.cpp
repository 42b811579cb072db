/*
 * Implements the media-player wrapper by passing each call on to the flat omx_* functions with one
 * decoder handle. createDecoder makes the handle; dropDecoder deinitialises it, destroys it and
 * clears it. Every later call that needs the handle checks for null, logs, and returns an error
 * instead. The two extern "C" factories give callers a plain way to create and free the object.
 */
#include "FramaInterface.h"

#include <stdint.h>
#include <utils/Errors.h>

#include "FramaLog.h"
#include "OmxPublicInterface.h"

namespace {

// Cuts a pointer to 32 bits so that it can be logged with %x.
unsigned AsHex(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

CFramaInterface::CFramaInterface(int value) : mValue(value), m_pOMXDecoder(nullptr) { (void)mValue; }

// Only the input semaphore is torn down; a decoder still present is not destroyed here.
CFramaInterface::~CFramaInterface() { omx_teardown_input_semaphore(); }

int CFramaInterface::createDecoder(int width, int height) {
  int err = 0;
  // decoder_create reports its error through err, which is logged when no handle comes back.
  m_pOMXDecoder = decoder_create(&err, nullptr);
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_ERROR, "decoder_create() return NULL, errcode:%d", err);
    return -1;
  }
  FRAMA_ALOG(ANDROID_LOG_VERBOSE, "createDecoder() succ: decoder=%x, size=%dx%d", AsHex(m_pOMXDecoder),
             width, height);
  return 1;
}

void CFramaInterface::dropDecoder() {
  // Deinit comes before destroy. Clearing the handle afterwards makes later calls take their
  // null-handle guards and makes destroyDecoder safe to repeat.
  omx_interface_deinit(m_pOMXDecoder);
  omx_interface_destroy(m_pOMXDecoder);
  m_pOMXDecoder = nullptr;
}

// Integer division truncates: 1080 becomes 1088, and 1088 stays 1088.
int CFramaInterface::RoundUp16(int value) { return (value + 15) / 16 * 16; }

bool CFramaInterface::initForRender(int w, int h) {
  int rc = omx_interface_init(m_pOMXDecoder, w, h);
  if (rc == 0) return true;
  FRAMA_ALOG(ANDROID_LOG_ERROR, "omx_interface_init() failed, errcode:%d, WxH:%dx%d", rc, w, h);
  // A failed init leaves no decoder behind, so the caller must run createDecoder again before
  // retrying.
  dropDecoder();
  return false;
}

int CFramaInterface::destroyDecoder() {
  // The call returns 1 whether or not a decoder was present.
  if (m_pOMXDecoder != nullptr) dropDecoder();
  return 1;
}

int CFramaInterface::registerOutputCallback(void* callback, void* user) {
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO,
               "Should not call registerOutputCallback() because m_pOMXDecoder is NULL!");
    return -1;
  }
  return omx_interface_register_output_callback(
      m_pOMXDecoder, reinterpret_cast<omx_output_callback>(callback), user);
}

int CFramaInterface::registerErrorCallback(void* callback, void* user) {
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO,
               "Should not call registerErrorCallback() because m_pOMXDecoder is NULL!");
    return -1;
  }
  return omx_interface_register_error_callback(
      m_pOMXDecoder, reinterpret_cast<omx_error_callback>(callback), user);
}

int CFramaInterface::sendInputData(void* data, int size, long long timestampUs) {
  FRAMA_ALOG(ANDROID_LOG_VERBOSE,
             "CFramaInterface::sendInputData, m_pOMXDecoder=%x, pData=%x, nSize=%d ts=%lld",
             AsHex(m_pOMXDecoder), AsHex(data), size, timestampUs);
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO, "Should not call sendInputData() because m_pOMXDecoder is NULL!");
    return -2;
  }
  int rc;
  // Null data is the end-of-stream request; its result is logged at error priority even when it
  // succeeds.
  if (data != nullptr) {
    rc = omx_interface_send_input_data(m_pOMXDecoder, data, static_cast<unsigned>(size), timestampUs);
    if (rc != 0) FRAMA_ALOG(ANDROID_LOG_INFO, "omx_interface_send_input_data failed, RtnValue=%d", rc);
  } else {
    rc = omx_interface_send_end_of_input_flag(m_pOMXDecoder, 0);
    FRAMA_ALOG(ANDROID_LOG_ERROR, "omx_interface_send_end_of_input_flag, RtnValue=%d", rc);
  }
  FRAMA_ALOG(ANDROID_LOG_VERBOSE, "Leave CFramaInterface::sendInputData, nSize=%d ts=%lld", size,
             timestampUs);
  return rc;
}

int CFramaInterface::semInit() {
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO, "Should not call semInit() because m_pOMXDecoder is NULL!");
    return -1;
  }
  return omx_setup_input_semaphore(m_pOMXDecoder);
}

int CFramaInterface::semWait() {
  // Nothing will ever post for a decoder whose media service died.
  if (m_pOMXDecoder != nullptr && omx_interface_error(m_pOMXDecoder) == android::DEAD_OBJECT) {
    return android::DEAD_OBJECT;
  }
  return omx_sem_wait();
}

// The handle is passed on even when null; no guard applies here.
int CFramaInterface::getLastError() { return omx_interface_error(m_pOMXDecoder); }

int CFramaInterface::flush() {
  if (m_pOMXDecoder == nullptr) {
    FRAMA_ALOG(ANDROID_LOG_INFO, "Should not call flush() because m_pOMXDecoder is NULL!");
    return -1;
  }
  const int rc = omx_interface_flush(m_pOMXDecoder);
  if (rc != 0) FRAMA_ALOG(ANDROID_LOG_INFO, "omx_interface_flush failed, RtnValue=%d", rc);
  return rc;
}

// Callers free the object with destroyFramaInterface, which deletes it through IFramaWrapper's
// virtual destructor.
extern "C" CFramaInterface* createFramaInterface(int value) { return new CFramaInterface(value); }

extern "C" void destroyFramaInterface(IFramaWrapper* wrapper) { delete wrapper; }
