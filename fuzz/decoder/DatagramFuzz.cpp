// Feeds arbitrary bytes to the log server's datagram reader.
#include <stddef.h>
#include <stdint.h>

#include "LogDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LogDatagram d;
  if (ParseLogDatagram(data, size, &d)) {
    // A parsed datagram always yields texts within the payload bound.
    if (d.tag.size() + d.text.size() + 2 > 4096) __builtin_trap();
    (void)KnownLogLevel(d);
    // One record is one line.
    if (OneLine(d.text).find('\n') != std::string::npos) __builtin_trap();
  }
  return 0;
}
