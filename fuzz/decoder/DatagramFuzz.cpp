// Feeds arbitrary bytes to the log server's datagram reader.
#include <stddef.h>
#include <stdint.h>

#include "LogDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LogDatagram d;
  if (ParseLogDatagram(data, size, &d)) {
    // A parsed datagram always yields texts within the payload bound.
    if (d.tag.size() + d.text.size() + 2 > 4096) __builtin_trap();
    (void)InferLogLevel(d);
  }
  return 0;
}
