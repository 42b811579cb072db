// korvoctl's reading of the datagrams it receives: any bytes must give a
// description (possibly empty) without faults, and a recorded row only for
// a report, with exactly the header's columns and one newline at its end.

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "Describe.h"
#include "RecordCsv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string description = DescribeReply(text);
  if (description.size() > 64 + 2 * text.size() + 200) abort();
  if (SplitFields(text).empty()) abort();
  IsReport(text);
  std::string row;
  if (RecordRow(1.0, text, &row)) {
    if (row.empty() || row.find('\n') != row.size() - 1) abort();
    if (SplitFields(row.substr(0, row.size() - 1)).size() != 16) abort();
    if (text.rfind("TaviDSvcStaInd,", 0) != 0 && text.rfind("calGetResp,", 0) != 0 &&
        text.rfind("calDebug,", 0) != 0) {
      abort();
    }
  }
  return 0;
}
