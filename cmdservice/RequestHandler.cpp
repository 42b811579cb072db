#include "RequestHandler.h"

#include <android/log.h>
#include <arpa/inet.h>
#include <string.h>

#include "CalNvm.h"
#include "MotionTypes.h"
#include "ParamTable.h"
#include "Reply.h"

#define LOG_TAG "Sensors"

namespace {

// Highest tuning parameter id; lower (also negative) ids reach the library.
constexpr int kMaxParamId = 32;
// nvmClear with a selector that names no stored calibration.
constexpr int kResultUnknownSelector = 8;

void SendReply(CommandContext* ctx, const Reply& reply) { sendData(ctx, reply.text, reply.length); }

void HandleGet(CommandContext* ctx, CommandBackend* backend, const Request& r) {
  if (r.arg0 > kMaxParamId) {
    sendError(ctx, "invalid get request");
    return;
  }
  float value = 0.f;
  int result;
  {
    BackendLock lock(backend);
    result = backend->GetParam(r.arg0, &value);
  }
  if (result != 0) value = 0.f;
  Reply reply;
  FormatGetResp(&reply, r.arg0, value, result);
  SendReply(ctx, reply);
}

void HandleSet(CommandContext* ctx, CommandBackend* backend, const Request& r) {
  if (r.arg0 > kMaxParamId) {
    sendError(ctx, "invalid set request ID");
    return;
  }
  // A value outside what the parameter can mean is a bad request too.
  if (!MotionParam_InRange(r.arg0, r.value)) {
    sendError(ctx, "invalid set command");
    return;
  }
  int result;
  {
    BackendLock lock(backend);
    result = backend->SetParam(r.arg0, r.value);
  }
  Reply reply;
  FormatSetResp(&reply, r.arg0, result);
  SendReply(ctx, reply);
}

void HandleCal(CommandContext* ctx, CommandBackend* backend, const Request& r) {
  int result;
  if (r.arg0 == kSensorAccel && r.arg1 == 0) {
    {
      BackendLock lock(backend);
      backend->ResetAccelCalibration();
    }
    // The platform measures for about a second; the cycle keeps running.
    result = backend->DoSinglePoint();
  } else {
    BackendLock lock(backend);
    result = backend->StartCalibration(r.arg0, r.arg1);
  }
  Reply reply;
  FormatCalResp(&reply, r.arg0, r.arg1, result);
  SendReply(ctx, reply);
}

void HandleCalGet(CommandContext* ctx, CommandBackend* backend, const Request& r) {
  const int selector = r.arg0;
  Reply reply;
  if (selector == 0 || selector == 1) {
    AccelOffsetRecord offsets = {0, 0, 0};
    int result;
    {
      BackendLock lock(backend);
      result = selector == 0 ? backend->CalHandler(kSensorAccel, kCalEvtAccelOffsetReq, &offsets)
                             : backend->ReadElement(kNvmAccelOffsets, &offsets, sizeof offsets);
    }
    if (result != 0) {
      __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: result = %d, clearing accel cal",
                          "processRequest", result);
      offsets = AccelOffsetRecord{0, 0, 0};
    }
    FormatAccelCal(&reply, selector, offsets.x, offsets.y, offsets.z);
  } else if (selector == 2 || selector == 3) {
    MagCalData mag = {{0, 0, 0}, {0, 0, 0}};
    int result;
    {
      BackendLock lock(backend);
      result = selector == 2 ? backend->CalHandler(kSensorMag, kCalEvtMagGetCached, &mag)
                             : backend->ReadElement(kNvmMagCal, &mag, sizeof mag);
    }
    if (result != 0) {
      __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "%s: result = %d, clearing mag cal",
                          "processRequest", result);
      mag = MagCalData{{0, 0, 0}, {0, 0, 0}};
    }
    const float values[6] = {mag.offset[0], mag.offset[1], mag.offset[2],
                              mag.gain[0],   mag.gain[1],   mag.gain[2]};
    FormatMagCal(&reply, selector, values);
  } else {
    return;  // other selectors get no reply
  }
  SendReply(ctx, reply);
}

void HandleNvmClear(CommandContext* ctx, CommandBackend* backend, const Request& r) {
  const int selector = r.arg0;
  int result;
  if (selector == 1) {
    // Driver and NVRAM first (accuracy 2), then once more as the stand-alone
    // clear does; only when both worked is the stored copy invalidated, so a
    // failure leaves driver, NVRAM and store agreeing on the old offsets.
    const bool cleared = backend->CalHandler(kSensorAccel, kCalEvtAccelClear, nullptr) == 0 &&
                         backend->ClearCalibrationData() == 0;
    if (cleared) {
      BackendLock lock(backend);
      result = backend->InvalidateElement(kNvmAccelOffsets);
    } else {
      result = kLibFail;  // the stored copy is left as it was
    }
  } else if (selector == 3) {
    // The calibration in use stays; only the stored copy is invalidated.
    BackendLock lock(backend);
    result = backend->InvalidateElement(kNvmMagCal);
  } else {
    result = kResultUnknownSelector;
  }
  Reply reply;
  FormatNvmClearResp(&reply, selector, result);
  SendReply(ctx, reply);
}

}  // namespace

void processRequest(CommandContext* ctx, CommandBackend* backend, int code, const Request& request) {
  switch (code) {
    case kRequestGet:
      HandleGet(ctx, backend, request);
      break;
    case kRequestSet:
      HandleSet(ctx, backend, request);
      break;
    case kRequestCal:
      HandleCal(ctx, backend, request);
      break;
    case kRequestCalGet:
      HandleCalGet(ctx, backend, request);
      break;
    case kRequestNvmClear:
      HandleNvmClear(ctx, backend, request);
      break;
    default:
      break;
  }
}

void HandleMessage(CommandContext* ctx, CommandBackend* backend, const char* data, int length,
                   const sockaddr_in& from) {
  char address[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &from.sin_addr, address, sizeof(address));
  __android_log_print(ANDROID_LOG_DEBUG, LOG_TAG, "msg from %s:%d (%d bytes)\n", address,
                      ntohs(from.sin_port), length);

  if (length > kMaxRequestBytes) {
    // A cut request could run a different command than the one sent.
    __android_log_print(ANDROID_LOG_ERROR, LOG_TAG, "%s: request longer than %d bytes\n",
                        "HandleMessage", kMaxRequestBytes);
    sendError(ctx, "parsing error");
    return;
  }
  char text[kMaxRequestBytes + 1];
  int n = length < 0 ? 0 : length;
  memcpy(text, data, static_cast<size_t>(n));
  text[n] = '\0';

  Request request;
  const char* error = nullptr;
  switch (ParseRequest(text, &request, &error)) {
    case kParseQuit:
      // Any local app could otherwise stop the service for good.
      sendError(ctx, "invalid command");
      return;
    case kParseError:
      sendError(ctx, error);
      return;
    case kParseRequest:
      processRequest(ctx, backend, request.code, request);
      return;
  }
}
