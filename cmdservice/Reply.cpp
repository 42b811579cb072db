/*
 * Formats each protocol datagram into a Reply through FormatLimited, which cuts the text at a
 * per-message limit and records its length. The buffer is sized for the largest limit, the error
 * one. FormatCalDebug appends its values one piece at a time and stops at the first piece that
 * would overflow the limit.
 */
#include "Reply.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Formats into `reply`, cut to at most `max_chars` characters.
__attribute__((format(printf, 3, 4))) void FormatLimited(Reply* reply, int max_chars,
                                                         const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The buffer size max_chars + 1 leaves room for the zero. vsnprintf returns the untruncated
  // length, so a 140-character reply at the 126 limit gives n = 140, clamped below to length 126.
  int n = vsnprintf(reply->text, static_cast<size_t>(max_chars) + 1, format, args);
  va_end(args);
  // A negative return means a formatting failure and gives length 0.
  if (n < 0) n = 0;
  reply->length = n > max_chars ? max_chars : n;
}

}  // namespace

void FormatGetResp(Reply* reply, int id, float value, int result) {
  FormatLimited(reply, kReplyMaxChars, "getResp,%d,%.6f,%d", id, value, result);
}

void FormatSetResp(Reply* reply, int id, int result) {
  FormatLimited(reply, kReplyMaxChars, "setResp,%d,%d", id, result);
}

void FormatCalResp(Reply* reply, int sensor, int type, int result) {
  FormatLimited(reply, kReplyMaxChars, "calResp,%d,%d,%d", sensor, type, result);
}

void FormatAccelCal(Reply* reply, int selector, int16_t x, int16_t y, int16_t z) {
  FormatLimited(reply, kReplyMaxChars, "calGetResp,%d,%d,%d,%d", selector, x, y, z);
}

void FormatMagCal(Reply* reply, int selector, const float v[6]) {
  FormatLimited(reply, kReplyMaxChars, "calGetResp,%d,%f,%f,%f,%f,%f,%f", selector, v[0], v[1],
                v[2], v[3], v[4], v[5]);
}

void FormatNvmClearResp(Reply* reply, int selector, int result) {
  FormatLimited(reply, kReplyMaxChars, "nvmClearResp,%d,%d", selector, result);
}

void FormatCalDebug(Reply* reply, int sensor, const float* values, int count) {
  FormatLimited(reply, kCalDebugMaxChars, "calDebug,%d", sensor);
  for (int i = 0; i < count; i++) {
    char piece[kCalDebugPieceChars + 1];
    int n = snprintf(piece, sizeof(piece), ",%f", values[i]);
    if (n < 0) continue;
    if (n > kCalDebugPieceChars) n = kCalDebugPieceChars;
    // The prefix "calDebug,2" takes 10 characters, and ",1.500000" adds 9. A piece that would push
    // the total past 127 ends the list, so it is never partly appended.
    if (reply->length + n > kCalDebugMaxChars) break;
    memcpy(reply->text + reply->length, piece, static_cast<size_t>(n));
    reply->length += n;
    // Keeps the text terminated after each append.
    reply->text[reply->length] = '\0';
  }
}

void FormatStatus(Reply* reply, int state, int accuracy) {
  FormatLimited(reply, kStatusMaxChars, "TaviDSvcStaInd,%d,%d", state, accuracy);
}

void FormatError(Reply* reply, const char* text) {
  FormatLimited(reply, kErrorMaxChars, "error,%s", text);
}
