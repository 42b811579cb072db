// Both update-server replies over arbitrary text.

#include <stdint.h>
#include <string.h>

#include "JsonFormatParse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  int length = static_cast<int>(size);
  FileSearchSrvDesc list;
  JsonFormatParse::ParseJsonInfo(&list, text, length);
  for (const FileInfoDesc* e : list.entries) {
    if (e == nullptr) __builtin_trap();
  }
  UpdateFileInfo check;
  JsonFormatParse::ParseJsonInfo(&check, text, length);
  // The digest field is fixed-size and never terminated by the parser.
  volatile char sink = check.soMd5[31];
  (void)sink;
  return 0;
}
