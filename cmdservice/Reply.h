#ifndef CMDSERVICE_REPLY_H
#define CMDSERVICE_REPLY_H

// Text of one reply or report datagram, formatted within the protocol's
// length limits. The text is sent without its terminating zero.

#include <stdint.h>

constexpr int kReplyMaxChars = 126;       // every reply not listed below
constexpr int kErrorMaxChars = 1022;      // "error,..."
constexpr int kStatusMaxChars = 30;       // "TaviDSvcStaInd,..."
constexpr int kCalDebugMaxChars = 127;    // "calDebug,..." as a whole
constexpr int kCalDebugPieceChars = 14;   // each ",%f" piece of it

struct Reply {
  char text[kErrorMaxChars + 1];
  int length = 0;
};

void FormatGetResp(Reply* reply, int id, float value, int result);
void FormatSetResp(Reply* reply, int id, int result);
void FormatCalResp(Reply* reply, int sensor, int type, int result);
void FormatAccelCal(Reply* reply, int selector, int16_t x, int16_t y, int16_t z);
// `values`: x, y, z offsets then x, y, z gains.
void FormatMagCal(Reply* reply, int selector, const float values[6]);
void FormatNvmClearResp(Reply* reply, int selector, int result);
void FormatCalDebug(Reply* reply, int sensor, const float* values, int count);
void FormatStatus(Reply* reply, int state, int accuracy);
void FormatError(Reply* reply, const char* text);

#endif  // CMDSERVICE_REPLY_H
