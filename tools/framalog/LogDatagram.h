#ifndef TOOLS_FRAMALOG_LOGDATAGRAM_H
#define TOOLS_FRAMALOG_LOGDATAGRAM_H

// Reading side of the decoder's diagnostics datagram:
//   u32 kind (20) | u16 T | u16 N | tag (T bytes, zero ended) | text (N bytes, zero ended)
// in the sender's native (little-endian) byte order. The datagram carries no
// level: only the tag says anything about one.

#include <stddef.h>
#include <stdint.h>

#include <string>

struct LogDatagram {
  std::string tag;
  std::string text;
};

// False for anything that is not exactly one well-formed datagram.
bool ParseLogDatagram(const uint8_t* data, size_t size, LogDatagram* out);

// The level the decoder logged the line at, where the datagram tells it:
// 2 (performance) for the tag "Performance", which only the frame-rate
// lines use. -1 for every other line: errors, warnings and traces all go out
// under "Omx", and their wording does not tell them apart.
int KnownLogLevel(const LogDatagram& d);

// The text as one output line: newlines (and carriage returns) at its end
// dropped, any inside it written as the two characters "\n" ("\r").
std::string OneLine(const std::string& text);

#endif
