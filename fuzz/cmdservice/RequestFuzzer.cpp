// Feeds arbitrary datagrams to the command service's request handling and
// arbitrary numbers to its reply formatting; every reply must stay within
// its protocol limit and start with one of the protocol's names.

#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "CommandBackend.h"
#include "CommandContext.h"
#include "ParamTable.h"
#include "Reply.h"
#include "Request.h"
#include "RequestHandler.h"

namespace {

// Answers every call with values taken from the input's first bytes, so the
// formatting sees NaN, infinities and extreme values too.
class FuzzBackend : public CommandBackend {
 public:
  void Seed(const uint8_t* data, size_t size) {
    memset(bytes_, 0, sizeof(bytes_));
    memcpy(bytes_, data, size < sizeof(bytes_) ? size : sizeof(bytes_));
  }
  void Lock() override { locked_++; }
  void Unlock() override { locked_--; }
  int GetParam(int, float* value) override {
    Check();
    memcpy(value, bytes_, sizeof(float));
    return bytes_[4] & 1;
  }
  int SetParam(int id, float value) override {
    Check();
    // Only a finite value the parameter accepts reaches the library.
    if (!isfinite(value) || !MotionParam_InRange(id, value)) abort();
    return bytes_[5] & 1;
  }
  int StartCalibration(int, int) override { return Check(), bytes_[6] % 3; }
  void ResetAccelCalibration() override { Check(); }
  int DoSinglePoint() override { return CheckUnlocked(), bytes_[7] & 1; }
  int CalHandler(int sensor, int event, void* data) override {
    if (sensor == 0 && event == 0) return CheckUnlocked(), bytes_[34] & 1;
    Check();
    if (event == 3) memcpy(data, bytes_ + 8, sensor == 2 ? 24 : 6);
    return 0;
  }
  int ClearCalibrationData() override { return CheckUnlocked(), bytes_[35] & 1; }
  int ReadElement(int, void* out, int size) override {
    Check();
    memcpy(out, bytes_ + 8, static_cast<size_t>(size));
    return bytes_[32] % 11;
  }
  int InvalidateElement(int) override { return Check(), bytes_[33] % 11; }

 private:
  void Check() const {
    if (locked_ != 1) abort();  // every library call must run under the lock
  }
  void CheckUnlocked() const {
    if (locked_ != 0) abort();  // driver and NVRAM work must not hold it
  }
  uint8_t bytes_[40];
  int locked_ = 0;
};

int g_violations = 0;

bool HasPrefix(const char* text, int length, const char* prefix) {
  int n = static_cast<int>(strlen(prefix));
  return length >= n && memcmp(text, prefix, static_cast<size_t>(n)) == 0;
}

int CheckReply(CommandContext*, int, const sockaddr_in&, const char* text, int length) {
  static const char* const kNames[] = {"getResp,", "setResp,", "calResp,", "calGetResp,",
                                       "nvmClearResp,", "error,"};
  bool known = false;
  for (const char* name : kNames) known = known || HasPrefix(text, length, name);
  int limit = HasPrefix(text, length, "error,") ? kErrorMaxChars : kReplyMaxChars;
  if (!known || length > limit || memchr(text, '\0', static_cast<size_t>(length)) != nullptr) {
    g_violations++;
    abort();
  }
  return length;
}

void FuzzFormatting(const uint8_t* data, size_t size) {
  float values[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  memcpy(values, data, size < sizeof(values) ? size : sizeof(values));
  int id = 0;
  memcpy(&id, data, size < sizeof(id) ? size : sizeof(id));
  Reply reply;
  FormatMagCal(&reply, id, values);
  if (reply.length > kReplyMaxChars) abort();
  FormatGetResp(&reply, id, values[0], id);
  if (reply.length > kReplyMaxChars) abort();
  FormatCalDebug(&reply, id, values, 8);
  if (reply.length > kCalDebugMaxChars || static_cast<int>(strlen(reply.text)) != reply.length) {
    abort();
  }
  FormatStatus(&reply, id, id);
  if (reply.length > kStatusMaxChars) abort();
}

// An accepted "set" value is what strtod reads from the whole token, blanks
// aside: nothing after the number is silently dropped.
void FuzzSetValue(const uint8_t* data, size_t size) {
  char token[64];
  size_t n = size < sizeof(token) - 1 ? size : sizeof(token) - 1;
  memcpy(token, data, n);
  token[n] = '\0';
  float value = 0;
  if (!ParseSetValue(token, &value)) return;
  char* end = nullptr;
  double d = strtod(token, &end);
  while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\v' || *end == '\f') end++;
  if (*end != '\0' || !isfinite(value) || value != static_cast<float>(d)) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CommandContext ctx;
  static FuzzBackend backend;
  ctx.Reset(1);
  ctx.transmit = CheckReply;
  ctx.socket = 1000;
  ctx.client_known = 1;
  backend.Seed(data, size);
  sockaddr_in from{};
  HandleMessage(&ctx, &backend, reinterpret_cast<const char*>(data), static_cast<int>(size), from);
  FuzzFormatting(data, size);
  FuzzSetValue(data, size);
  return 0;
}
