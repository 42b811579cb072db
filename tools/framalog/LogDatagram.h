#ifndef TOOLS_FRAMALOG_LOGDATAGRAM_H
#define TOOLS_FRAMALOG_LOGDATAGRAM_H

// Reading side of the decoder's diagnostics datagram:
//   u32 kind (20) | u16 T | u16 N | tag (T bytes, zero ended) | text (N bytes, zero ended)
// in the sender's native (little-endian) byte order.

#include <stddef.h>
#include <stdint.h>

#include <string>

struct LogDatagram {
  std::string tag;
  std::string text;
};

// False for anything that is not exactly one well-formed datagram.
bool ParseLogDatagram(const uint8_t* data, size_t size, LogDatagram* out);

// Level the decoder most likely logged the line at (0 error, 1 warning,
// 2 performance, 4 trace). The datagram carries no level, so it is read from
// the tag and the wording of the line.
int InferLogLevel(const LogDatagram& d);

// logcat's priority letter for such a level.
char LevelLetter(int level);

#endif
