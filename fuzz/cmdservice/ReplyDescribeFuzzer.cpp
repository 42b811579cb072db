// korvoctl's reading of the datagrams it receives: any bytes must give a
// description (possibly empty) without faults.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "Describe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string description = DescribeReply(text);
  if (description.size() > 64 + 2 * text.size() + 200) abort();
  if (SplitFields(text).empty()) abort();
  IsReport(text);
  return 0;
}
